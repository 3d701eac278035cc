// The official MCP TypeScript SDK client against Pelto's MCP server: over streamable HTTP with the
// bearer token, and over stdio through "pelto --mcp-stdio". Lists the tools, checks every input schema
// against the JSON Schema 2020-12 meta-schema and every example in a description against its tool's
// schema, and calls every reading tool on the fixture document; the SDK validates each result's shape.
// Then, over each transport, an agent's session: a new page of layers made with create_nodes, changed,
// moved, duplicated and deleted, a variable set and bound, a screenshot compared byte for byte with
// the exporter's own PNG; and the saved file, opened by a fresh process, holds the layers made.
//
//   node sdk-check.mjs MODULES_DIR FIXTURE_SERVER PELTO
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const [modules, fixtureServer, pelto] = process.argv.slice(2).map((p) => path.resolve(p));
const sdk = (p) => import(pathToFileURL(path.join(modules, "node_modules/@modelcontextprotocol/sdk/dist/esm", p)).href);
const { Client } = await sdk("client/index.js");
const { StreamableHTTPClientTransport } = await sdk("client/streamableHttp.js");
const { StdioClientTransport } = await sdk("client/stdio.js");
const require = createRequire(path.join(modules, "package.json"));
const Ajv2020 = require("ajv/dist/2020").default;

let failures = 0;
function check(ok, what) {
    if (ok) console.log(`sdk-check: ok ${what}`);
    else {
        failures++;
        console.log(`sdk-check: FAIL ${what}`);
    }
}

// A configuration folder of its own: the server writes its port and token there, the bridge reads them.
const config = fs.mkdtempSync(path.join(os.tmpdir(), "pelto-sdk-"));
fs.chmodSync(config, 0o700);
const env = { ...process.env, XDG_CONFIG_HOME: config, HOME: config, XDG_RUNTIME_DIR: config };
const server = spawn(fixtureServer, [], { env, stdio: ["pipe", "pipe", "inherit"] });
let layerSchema = null;
// Answers to the request lines sent to the fixture server ("saved ...", "rendered ...", "failed ...").
let answers = "";
let answered = () => {};
function ask(line) {
    return new Promise((resolve) => {
        answered = () => {
            const end = answers.indexOf("\n");
            if (end < 0) return;
            const reply = answers.slice(0, end);
            answers = answers.slice(end + 1);
            answered = () => {};
            resolve(reply);
        };
        server.stdin.write(line + "\n");
    });
}
let started = false;
const port = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (d) => {
        if (started) {
            answers += d;
            answered();
            return;
        }
        text += d;
        const schema = /layer-schema (.*)\n/.exec(text);
        if (schema) layerSchema = JSON.parse(schema[1]);
        const m = /ready (\d+)\n/.exec(text);
        if (m) {
            started = true;
            answers = text.slice(m.index + m[0].length);
            resolve(Number(m[1]));
        }
    });
    server.on("exit", (code) => reject(new Error(`fixture server exited with ${code}`)));
});
const tokenFile = path.join(config, "pelto", "mcp-token");
const token = fs.readFileSync(tokenFile, "utf8").trim();
check((fs.statSync(tokenFile).mode & 0o777) === 0o600, "the token file is readable by its owner only");

const url = `http://127.0.0.1:${port}/mcp`;
const refusedWithoutToken = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
check(refusedWithoutToken.status === 401, "a request without the token is refused with 401");
const refusedOrigin = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}`, Origin: "https://evil.example" },
    body: "{}",
});
check(refusedOrigin.status === 403, "a foreign browser origin is refused with 403");

const ajv = new Ajv2020({ strict: false });
// The layer form agents will send to create layers: a valid schema that accepts the documented example.
check(layerSchema && ajv.validateSchema(layerSchema) === true, "the layer schema is valid JSON Schema 2020-12");
const layerExample = {"nodes":[{"type":"frame","name":"Card","width":320,"fill":"#FFFFFF","cornerRadius":16,"layout":{"mode":"vertical","gap":12,"padding":24},"children":[{"type":"text","text":"Hello","fontSize":24,"fontWeight":600},{"type":"rectangle","height":120,"horizontalSizing":"fill","fill":"#E5F5FF"}]}]};
check(ajv.compile(layerSchema)(layerExample), "the documented layer example fits the layer schema");
check(!ajv.compile(layerSchema)({ nodes: [{ name: "no type" }] }), "a layer without a type does not fit it");
async function exercise(client, label) {
    const { tools } = await client.listTools();
    check(tools.length > 0 && tools[0].name === "get_basic_info", `${label}: tools/list lists ${tools.length} tools`);
    for (const tool of tools) {
        const valid = ajv.validateSchema(tool.inputSchema) === true;
        check(valid, `${label}: ${tool.name} input schema is valid JSON Schema 2020-12${valid ? "" : ": " + ajv.errorsText(ajv.errors)}`);
        const example = /Example: (\{.*\})/s.exec(tool.description);
        if (example) {
            const validate = ajv.compile(tool.inputSchema);
            check(validate(JSON.parse(example[1])), `${label}: ${tool.name} description example fits its schema`);
        }
    }
    const call = async (name, args = {}) => {
        const result = await client.callTool({ name, arguments: args });
        const ok = result.isError === false && result.content.length >= 2 && result.content[0].type === "text";
        check(ok, `${label}: ${name} ${ok ? "" : JSON.stringify(result)}`);
        return JSON.parse(result.content[0].text);
    };
    const info = await call("get_basic_info");
    check(info.document.id === "doc-1" && info.topLevelLayers.length === 2, `${label}: get_basic_info describes the fixture`);
    const tree = await call("get_tree", { depth: 12 });
    const card = tree.children.find((c) => c.name === "Card");
    check(card && card.children.length === 2, `${label}: get_tree shows the card's children`);
    const nodes = await call("get_node", { ids: [card.id], document: "doc-1" });
    check(nodes.nodes[0].layout.mode === "vertical", `${label}: get_node details the card's auto layout`);
    await call("get_node", { ids: card.id, raw: true });
    const found = await call("find_nodes", { text: "hello", within: "all" });
    check(found.count === 1, `${label}: find_nodes finds the title by its text`);
    await call("select_nodes", { ids: [card.id], zoom: false });
    const selection = await call("get_selection");
    check(selection.selection.length === 1 && selection.selection[0].id === card.id, `${label}: get_selection`);
    const pages = await call("get_pages");
    check(pages.pages.length === info.pages.length && pages.pages.length >= 2, `${label}: get_pages lists every page`);
    await call("select_nodes", { ids: [] });
    // Design tokens, a look at the card and the brief.
    const tokens = await call("set_variables", {
        collection: "Theme", variables: [{ name: `color/${label}`, values: { Light: "#FFFFFF", Dark: "#00000080" } }] });
    check(tokens.variables[0].type === "color", `${label}: set_variables infers a colour variable`);
    const variables = await call("get_variables");
    const token = variables.collections[0].variables.find((v) => v.name === `color/${label}`);
    check(token && token.values.Light === "#FFFFFF" && token.values.Dark === "#00000080", `${label}: get_variables lists the values per mode`);
    const shot = await client.callTool({ name: "get_screenshot", arguments: { id: card.id, maxSize: 64 } });
    const png = shot.content[0]?.type === "image" ? Buffer.from(shot.content[0].data, "base64") : Buffer.alloc(0);
    check(shot.isError === false && png.length > 24 && png.readUInt32BE(16) === 64 && png.readUInt32BE(20) === 40 &&
        shot.content[1].text.endsWith("320\u00D7200 pt at scale 0.2"), `${label}: get_screenshot returns a 64 by 40 PNG of the card`);
    const brief = await call("set_briefing", { goal: "A card for agents", feel: { warm: 0.8 } });
    check(brief.goal === "A card for agents" && brief.feel[0].leaning === "rather warm", `${label}: set_briefing writes the brief`);
    check((await call("get_briefing")).version === brief.version, `${label}: get_briefing reads it back`);
    const comments = await call("get_comments", { mentioningMe: true });
    check(comments.you === "@sdk" && comments.threads.length === 1, `${label}: get_comments lists the thread that mentions the client`);
    const waited = await client.callTool({ name: "wait_for_comments", arguments: { timeout: 1 } });
    check(waited.isError === false && waited.content[0].text.startsWith("No new mentions of @sdk in 1 s."),
        `${label}: wait_for_comments ends after its timeout ${JSON.stringify(waited)}`);
    const readOnly = tools.filter((t) => t.annotations?.readOnlyHint).map((t) => t.name).sort();
    const called = ["find_nodes", "get_basic_info", "get_comments", "get_node", "get_pages", "get_selection", "get_tree",
        "select_nodes", "wait_for_comments", "get_variables", "get_screenshot", "get_briefing"];
    check(readOnly.every((n) => called.includes(n)), `${label}: every reading tool was called (${readOnly.join(", ")})`);
    const bad = await client.callTool({ name: "get_tree", arguments: { id: "424242" } });
    check(bad.isError === true, `${label}: a failing tool is an error result, not a protocol error`);
}

// An agent builds a page of layers and edits it with every layer writing tool, binds a variable and
// looks at the result. Returns what the saved file should show of that page.
async function buildAPage(client, label) {
    const call = async (name, args = {}) => {
        const result = await client.callTool({ name, arguments: args });
        const ok = result.isError === false && result.content[0]?.type === "text";
        check(ok, `${label}: ${name} answers ${ok ? "" : JSON.stringify(result)}`);
        return ok ? JSON.parse(result.content[0].text) : {};
    };
    const pageName = `Agent page ${label}`;
    const shown = (await call("get_pages")).currentPage;
    const pages = await call("get_pages", { create: pageName });
    const page = pages.pages.find((p) => p.name === pageName);
    check(page && pages.currentPage === page.id && page.layers === 0, `${label}: get_pages adds an empty page and shows it`);

    const made = await call("create_nodes", { parentId: page.id, nodes: [
        { type: "frame", name: "Board", x: 0, y: 0, width: 400, height: 300, fill: "#FFFFFF", children: [
            { type: "rectangle", name: "Swatch", x: 20, y: 20, width: 100, height: 60, fill: "#FF0000" },
            { type: "ellipse", name: "Dot", x: 150, y: 20, width: 50, height: 50, fill: "#00FF00" },
            { type: "rectangle", name: "Bar", x: 20, y: 200, width: 360, height: 40, fill: "#333333" },
        ] },
        { type: "rectangle", name: "Loose", x: 500, y: 0, width: 80, height: 80, fill: "#0000FF" },
    ] });
    const [board, loose] = made.created ?? [];
    const byName = (tree, name) => tree?.children?.find((c) => c.name === name);
    const swatch = byName(board, "Swatch");
    const dot = byName(board, "Dot");
    check(board?.type === "frame" && board.children?.length === 3 && swatch && dot && loose?.name === "Loose",
        `${label}: create_nodes makes the board with its three layers and a loose square`);

    const moved = await call("move_nodes", { ids: [loose.id], parentId: board.id, index: 0 });
    check(moved.moved?.length === 1, `${label}: move_nodes puts the square into the board`);
    const updated = await call("update_nodes", { updates: [
        { id: swatch.id, name: "Swatch A", width: 120, cornerRadius: 8 },
        { id: loose.id, x: 250, y: 100 },
    ] });
    check(updated.updated?.length === 2, `${label}: update_nodes changes two layers`);
    const copies = await call("duplicate_nodes", { ids: [swatch.id], offsetY: 80 });
    const copy = copies.copies?.[0]?.[0];
    check(typeof copy === "string", `${label}: duplicate_nodes returns the copy's id`);
    const deleted = await call("delete_nodes", { ids: [dot.id] });
    check(deleted.deleted?.length === 1, `${label}: delete_nodes removes the dot`);

    const variable = `brand/${label}`;
    await call("set_variables", { collection: `Brand ${label}`, variables: [{ name: variable, values: { Light: "#336699" } }] });
    await call("update_nodes", { updates: [{ id: copy, name: "Swatch B", bindings: { "fills/0": variable } }] });
    const detail = await call("get_node", { ids: [copy] });
    const bound = detail.nodes?.[0];
    check(bound?.bindings?.["fills/0"]?.name === variable && bound?.fills?.[0] === "#336699",
        `${label}: the copy's fill is bound to ${variable} and shows its colour ${JSON.stringify(bound)}`);

    // 400 by 300 points within 200 pixels: scale 0.5, a 200 by 150 picture, the exporter's bytes exactly.
    const shot = await client.callTool({ name: "get_screenshot", arguments: { id: board.id, maxSize: 200 } });
    const png = shot.content?.[0]?.type === "image" ? Buffer.from(shot.content[0].data, "base64") : Buffer.alloc(0);
    check(shot.isError === false && png.length > 24 && png.readUInt32BE(16) === 200 && png.readUInt32BE(20) === 150 &&
        shot.content[1]?.text.endsWith("400\u00D7300 pt at scale 0.5"), `${label}: get_screenshot returns a 200 by 150 PNG of the board`);
    const own = path.join(config, `board-${label}.png`);
    check(await ask(`render ${board.id} 0.5 ${own}`) === `rendered ${own}`, `${label}: the fixture server renders the board`);
    check(fs.existsSync(own) && png.equals(fs.readFileSync(own)), `${label}: the screenshot is the exporter's own PNG`);

    const tree = await call("get_tree", { id: board.id, depth: 2 });
    // Back to the page shown before, where the reading checks of the next client look.
    await call("get_pages", { switchTo: shown });
    return { pageName, board: backToFront(tree) };
}

// get_tree lists children front-most first; the saved file is described back to front.
function backToFront(tree) {
    return tree.children ? { ...tree, children: tree.children.slice().reverse().map(backToFront) } : tree;
}

// The layers of a page as names, back to front, to the bottom.
function outline(layers) {
    return (layers ?? []).map((l) => (l.children ? `${l.name}(${outline(l.children)})` : l.name)).join(",");
}

try {
    const built = [];
    const http = new Client({ name: "sdk-check", version: "1.0.0" });
    await http.connect(new StreamableHTTPClientTransport(new URL(url), {
        requestInit: { headers: { Authorization: `Bearer ${token}` } },
    }));
    await exercise(http, "http");
    built.push(await buildAPage(http, "http"));
    await http.close();

    const stdio = new Client({ name: "sdk-check-stdio", version: "1.0.0" });
    await stdio.connect(new StdioClientTransport({ command: pelto, args: ["--quiet", "--mcp-stdio"], env, stderr: "inherit" }));
    await exercise(stdio, "stdio");
    built.push(await buildAPage(stdio, "stdio"));
    await stdio.close();

    // The document saved and opened again by a process of its own.
    const saved = path.join(config, "agent.pelt");
    check(await ask(`save ${saved}`) === `saved ${saved}`, "the fixture server saves the document");
    const { spawnSync } = await import("node:child_process");
    const reopened = spawnSync(fixtureServer, ["--describe", saved], { env, encoding: "utf8" });
    check(reopened.status === 0, `the saved file opens ${reopened.stderr ?? ""}`);
    const file = reopened.status === 0 ? JSON.parse(reopened.stdout) : { pages: [], variables: {} };
    for (const { pageName, board } of built) {
        const page = file.pages.find((p) => p.name === pageName);
        const expected = "Board(Loose,Swatch A,Swatch B,Bar)";
        check(page && outline(page.layers) === expected,
            `the saved ${pageName} holds ${expected} (${page ? outline(page.layers) : "no page"})`);
        const reread = page?.layers?.[0];
        check(reread && JSON.stringify(reread) === JSON.stringify(board),
            `the saved ${pageName} reads back as the agent last saw it`);
    }
    check(Object.values(file.variables).includes("brand/http") && Object.values(file.variables).includes("brand/stdio"),
        "the saved file keeps the variables the agents set");
} catch (error) {
    failures++;
    console.log(`sdk-check: FAIL ${error.stack || error}`);
} finally {
    server.stdin.end();
    server.kill();
    fs.rmSync(config, { recursive: true, force: true });
}
console.log(failures ? `sdk-check: FAIL, ${failures} check(s) failed` : "sdk-check: PASS");
process.exit(failures ? 1 : 0);
