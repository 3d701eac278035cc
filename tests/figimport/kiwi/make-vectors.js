// Makes the Kiwi test vectors with the format's reference encoder (npm kiwi-schema) and either writes
// them into the fixtures folder or checks that the committed ones are the same.
//
//   node make-vectors.js write FIXTURES    # regenerate the committed vectors
//   node make-vectors.js check FIXTURES    # exit 1 when the committed vectors differ
//
// kiwi-schema is installed next to this script (node_modules, not committed) on first use.

"use strict";
const fs = require("fs");
const path = require("path");
const { execSync } = require("child_process");

const here = __dirname;
const version = "0.5.0";
function loadKiwi() {
    const where = path.join(here, "node_modules", "kiwi-schema");
    if (!fs.existsSync(where))
        execSync(`npm install --no-save --no-audit --no-fund --prefix "${here}" kiwi-schema@${version}`, { stdio: "inherit" });
    return require(where);
}
const kiwi = loadKiwi();

// ---- Canonical text of decoded values, mirrored by the C++ test.
function canonFloat(x) {
    if (Number.isNaN(x)) return "nan";
    const f = new Float32Array([x]);
    return "f" + new Uint32Array(f.buffer)[0].toString(16).padStart(8, "0");
}
function canon(schema, typeName, isArray, value) {
    if (isArray) {
        if (typeName === "byte") return "x" + Buffer.from(value).toString("hex");
        return "[" + value.map((v) => canon(schema, typeName, false, v)).join(",") + "]";
    }
    switch (typeName) {
        case "bool": return value ? "true" : "false";
        case "byte": case "int": case "uint": return String(value);
        case "int64": case "uint64": return value.toString();
        case "float": return canonFloat(value);
        case "string": return JSON.stringify(value);
    }
    const def = schema.definitions.find((d) => d.name === typeName);
    if (def.kind === "ENUM") return "e" + value;
    const parts = [];
    for (const field of def.fields) {
        if (value[field.name] === undefined) continue;
        parts.push(field.name + "=" + canon(schema, field.type, field.isArray, value[field.name]));
    }
    return "{" + parts.join(",") + "}";
}

// ---- Wire-format vectors: every type and its edges.
const wireSchemaText = `
enum Color { RED = 0; GREEN = 1; BLUE = 7; HUGE = 3; }
struct Point { float x; float y; }
struct Empty { }
message Inner { string label = 1; Inner child = 2; }
message All {
  bool b = 1; byte y = 2; int i = 3; uint u = 4; float f = 5; string s = 6; int64 l = 7; uint64 ul = 8;
  Color c = 9; Point p = 10; Inner inner = 11; Empty e = 12;
  bool[] bs = 13; byte[] ys = 14; int[] is = 15; uint[] us = 16; float[] fs = 17; string[] ss = 18;
  int64[] ls = 19; uint64[] uls = 20; Color[] cs = 21; Point[] ps = 22; Inner[] inners = 23;
  uint bigID = 24;
}
`;
const B = (s) => BigInt(s);
const wireMessages = [
    {},
    { b: true, y: 255, i: -1, u: 0, f: 0, s: "", l: B(0), ul: B(0) },
    { i: 2147483647, u: 4294967295, l: B("9223372036854775807"), ul: B("18446744073709551615") },
    { i: -2147483648, l: B("-9223372036854775808"), ul: B("72057594037927936") },
    { u: 127, ul: B("72057594037927935") }, { u: 128, ul: B("9223372036854775808") }, { u: 16384, l: B(-1) },
    { f: -0 }, { f: 1.5 }, { f: -2.7 }, { f: 1e-40 }, { f: 1.17549435e-38 }, { f: 3.4028234663852886e38 },
    { f: Infinity }, { f: -Infinity }, { f: NaN }, { f: 0.1 },
    { s: "Inter UI" }, { s: "héllo wörld ✓ 😀 日本" },
    { c: "RED" }, { c: "BLUE" }, { c: "HUGE" },
    { p: { x: 1, y: -0.5 } }, { e: {} }, { inner: { label: "a", child: { label: "b", child: {} } } },
    { bs: [true, false, true], ys: [], is: [0, -1, 1, -2147483648], us: [0, 4294967295], fs: [0, 1, -1e30],
      ss: ["", "x", "ÿ"], ls: [B(-5), B(5)], uls: [B(0), B("18446744073709551615")], cs: ["GREEN", "RED"],
      ps: [{ x: 0, y: 0 }, { x: 2, y: 3 }], inners: [{}, { label: "z" }] },
    { ys: Array.from({ length: 256 }, (_, i) => i) },
    { bigID: 12345 },
];

function wireVectors() {
    // The schema parser stops at 31-bit numbers; the binary form carries 32 bits, so the largest
    // enumeration value and field id are set on the parsed schema.
    const schema = kiwi.parseSchema(wireSchemaText);
    schema.definitions.find((d) => d.name === "Color").fields.find((f) => f.name === "HUGE").value = 4294967295;
    schema.definitions.find((d) => d.name === "All").fields.find((f) => f.name === "bigID").value = 4294967295;
    const compiled = kiwi.compileSchema(schema);
    const out = { schema: Buffer.from(kiwi.encodeBinarySchema(schema)).toString("hex"), messages: [] };
    for (const m of wireMessages) {
        const bytes = compiled.encodeAll(m);
        const decoded = compiled.decodeAll(bytes);
        out.messages.push({ hex: Buffer.from(bytes).toString("hex"), expected: canon(schema, "All", false, decoded) });
    }
    return out;
}

// ---- Figma-like messages for the importer's tests.
function figMessages(fixtures) {
    const schema = kiwi.parseSchema(fs.readFileSync(path.join(fixtures, "fig-schema.kiwi"), "utf8"));
    const compiled = kiwi.compileSchema(schema);
    const scenes = require(path.join(fixtures, "fig-scenes.js"));
    const out = { schema: Buffer.from(kiwi.encodeBinarySchema(schema)).toString("hex"), scenes: {} };
    for (const [name, message] of Object.entries(scenes.build()))
        out.scenes[name] = Buffer.from(compiled.encodeMessage(message)).toString("hex");
    out.images = scenes.images;
    return out;
}

function main() {
    const [mode, fixturesArg] = process.argv.slice(2);
    const fixtures = fixturesArg && path.resolve(fixturesArg);
    if (!["write", "check"].includes(mode) || !fixtures) {
        console.error("usage: node make-vectors.js write|check FIXTURES");
        process.exit(2);
    }
    // The encoder's compileSchema gives encodeAll/decodeAll for the definition "All" and
    // encodeMessage for "Message".
    const fig = figMessages(fixtures);
    const files = { "kiwi-vectors.json": wireVectors(), "fig-messages.json": fig,
                    "fig-schema.bin": Buffer.from(fig.schema, "hex") };
    let same = true;
    for (const [file, content] of Object.entries(files)) {
        const text = Buffer.isBuffer(content) ? content : JSON.stringify(content, null, 1) + "\n";
        const target = path.join(fixtures, file);
        if (mode === "write") {
            fs.writeFileSync(target, text);
        } else if (!fs.existsSync(target) || !fs.readFileSync(target).equals(Buffer.from(text))) {
            console.error(`kiwi vectors: FAIL ${file} differs from what the reference encoder makes now`);
            same = false;
        }
    }
    if (!same) process.exit(1);
    console.log("kiwi vectors: the committed vectors match the reference encoder");
}
main();
