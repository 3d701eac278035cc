// The layout benchmark's anchor: yoga-layout (the npm build, WebAssembly under node) laying out the
// tree that bench_layout's BM_LayoutAllFixedText lays out: 10,000 frames, rows and columns nested in
// turn ten to a parent in breadth-first order, each hugging its content with a gap of 4 and a padding
// of 2, children aligned to the start of the cross axis; each innermost frame holds two text leaves,
// "Label x" and "Label xx", measured by the same fixed-size function on both sides (8.4 units a
// character, 17 high). Each round builds a fresh tree (not timed), lays it out from scratch and reads
// every node's place and size back (timed, as our engine writes them into the document), then frees
// the tree (not timed). Run by scripts/bench-anchors.sh, which installs the package; CI never runs it.
//
// Prints one line per counted round and the median CPU and wall times in milliseconds.

import Yoga, {Align, Direction, FlexDirection, Edge, Gutter} from 'yoga-layout';

const frames = Number(process.argv[2] ?? 10000);
const rounds = Number(process.argv[3] ?? 9);
// Rounds run first and not counted, so that the engine's code is compiled and its memory grown.
const warmUpRounds = 3;

function measureLabel(characters) {
    return () => ({width: characters * 8.4, height: 17});
}

function frameNode(direction) {
    const node = Yoga.Node.create();
    node.setFlexDirection(direction);
    node.setAlignItems(Align.FlexStart);
    node.setGap(Gutter.All, 4);
    node.setPadding(Edge.All, 2);
    return node;
}

function makeTree() {
    const all = [];
    const root = frameNode(FlexDirection.Column);
    all.push(root);
    const open = [[root, FlexDirection.Column]];
    const innermost = [];
    let made = 1;
    for (let head = 0; head < open.length; ++head) {
        const [parent, direction] = open[head];
        if (made >= frames) {
            innermost.push(parent);
            continue;
        }
        const childDirection = direction === FlexDirection.Column ? FlexDirection.Row : FlexDirection.Column;
        for (let i = 0; i < 10 && made < frames; ++i, ++made) {
            const child = frameNode(childDirection);
            parent.insertChild(child, parent.getChildCount());
            all.push(child);
            open.push([child, childDirection]);
        }
    }
    for (const frame of innermost) {
        for (let i = 0; i < 2; ++i) {
            const leaf = Yoga.Node.create();
            leaf.setMeasureFunc(measureLabel('Label '.length + i + 1));
            frame.insertChild(leaf, frame.getChildCount());
            all.push(leaf);
        }
    }
    return {root, all, leaves: innermost.length * 2};
}

function cpuMs() {
    const u = process.cpuUsage();
    return (u.user + u.system) / 1000;
}

const cpu = [];
const wall = [];
let checksum = 0;
for (let round = -warmUpRounds; round < rounds; ++round) {
    const tree = makeTree();
    const out = new Float64Array(tree.all.length * 4);
    const c0 = cpuMs();
    const w0 = performance.now();
    tree.root.calculateLayout(undefined, undefined, Direction.LTR);
    for (let i = 0; i < tree.all.length; ++i) {
        const n = tree.all[i];
        out[i * 4] = n.getComputedLeft();
        out[i * 4 + 1] = n.getComputedTop();
        out[i * 4 + 2] = n.getComputedWidth();
        out[i * 4 + 3] = n.getComputedHeight();
    }
    const w1 = performance.now();
    const c1 = cpuMs();
    checksum = out[2] + out[3];
    tree.root.freeRecursive();
    if (round < 0)
        continue;
    cpu.push(c1 - c0);
    wall.push(w1 - w0);
    console.log(`round ${round}: ${(c1 - c0).toFixed(2)} ms CPU, ${(w1 - w0).toFixed(2)} ms wall, ` +
                `${tree.all.length} nodes (${tree.leaves} text leaves), root ${out[2]} x ${out[3]}`);
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`yoga-layout ${frames} frames: median ${median(cpu).toFixed(2)} ms CPU, ${median(wall).toFixed(2)} ms wall ` +
            `(checksum ${checksum})`);
