-- What PostgreSQL lets every login read of the others, closed in the store's database: who is
-- connected and what each session runs (pg_stat_activity and the functions behind it), which locks
-- each holds and waits on (pg_locks, pg_blocking_pids), and the logins of the server with their
-- settings and memberships (pg_roles, pg_user, pg_group, pg_auth_members, pg_db_role_setting). The
-- program reads none of them: its accounts reach the store through its tables and functions. The
-- grants of a catalog are kept per database, shared catalogs' too, so this changes nothing in the
-- server's other databases (postgres, template1, another application's), where the accounts are
-- refused at sign-in (README).
-- Monitoring roles (pg_monitor) and the owners of the store's functions who are no superuser are
-- granted what PUBLIC loses. Only a superuser changes the grants of pg_catalog; an administrator who
-- is none is told so in a warning. Loaded by postgres-schema.sql and postgres-upgrade-catalog.sql;
-- running it again changes nothing. What stays readable: src/cloud/store/README.md.
DO $$
DECLARE
    f regprocedure;
    o name;
    views constant text := 'pg_catalog.pg_stat_activity, pg_catalog.pg_locks, pg_catalog.pg_roles, '
        'pg_catalog.pg_user, pg_catalog.pg_group, pg_catalog.pg_auth_members, pg_catalog.pg_stat_ssl, '
        'pg_catalog.pg_stat_gssapi, pg_catalog.pg_prepared_xacts, pg_catalog.pg_db_role_setting';
BEGIN
    IF NOT (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = current_user) THEN
        RAISE WARNING 'Every login of % still sees the others and who is connected: %', current_database(),
            'a superuser closes that by running postgres-upgrade-catalog.sql.';
        RETURN;
    END IF;
    EXECUTE format('REVOKE SELECT ON %s FROM PUBLIC', views);
    EXECUTE format('GRANT SELECT ON %s TO pg_monitor', views);
    FOR o IN SELECT DISTINCT u.rolname FROM pg_catalog.pg_proc q JOIN pg_catalog.pg_roles u ON u.oid = q.proowner
            WHERE q.pronamespace = 'public'::regnamespace AND NOT u.rolsuper LOOP
        EXECUTE format('GRANT SELECT ON %s TO %I', views, o);
    END LOOP;
    FOR f IN SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
                AND (p.proname ~ '^pg_stat_get_backend_'
                    OR p.proname IN ('pg_stat_get_activity', 'pg_stat_get_progress_info', 'pg_lock_status',
                        'pg_blocking_pids', 'pg_safe_snapshot_blocking_pids', 'pg_prepared_xact')) LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO pg_monitor', f);
        FOR o IN SELECT DISTINCT u.rolname FROM pg_catalog.pg_proc q JOIN pg_catalog.pg_roles u ON u.oid = q.proowner
                WHERE q.pronamespace = 'public'::regnamespace AND NOT u.rolsuper LOOP
            EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, o);
        END LOOP;
    END LOOP;
END $$;
