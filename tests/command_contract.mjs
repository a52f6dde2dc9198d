// The page's command table against the back end's. The page's is the
// `Commands` and `ShellCommands` interfaces of ui/src/bridge/commands.ts,
// read through the TypeScript compiler; the back end's is what the program
// given as the argument prints (tests/command_listing.cpp). Both must name
// the same commands with the same argument names, and agree on which
// arguments may be left out.
//   node tests/command_contract.mjs build/tests/plumeo_command_listing
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const ui = new URL("../ui/", import.meta.url);
const ts = createRequire(new URL("package.json", ui))("typescript");
const tableFile = fileURLToPath(new URL("src/bridge/commands.ts", ui));

// Commands the back end answers that the page's table leaves out, each with
// who calls it instead. Empty: every command is the page's.
const backEndOnly = new Map([]);

// Commands the page calls that the table built here lacks.
const pageOnly = new Map([
  // registered by the window shell, which needs GTK: browser mode never offers it
  ["shell_dropped_paths", "the window shell"],
]);

// Arguments the page always sends but the back end may go without (it has
// a default), as "command.argument".
const lenient = new Map([
  // a page that holds no revision yet asks for the whole document from the start
  ["doc_bodies.epoch", "no epoch: whatever document is open"],
  ["doc_bodies.rev", "0: the whole document"],
  ["doc_bodies.start", "0: from the first section"],
  ["doc_target_set.target", "0: the target removed"],
]);

// command → Map(argument → {optional, nullable}) for one interface.
function pageCommands(checker, source, name) {
  const decl = source.statements.find((s) => ts.isInterfaceDeclaration(s) && s.name.text === name);
  if (!decl) throw new Error(`${tableFile} has no interface ${name}`);
  const out = new Map();
  for (const member of decl.members) {
    if (!ts.isPropertySignature(member) || !member.type || !ts.isTupleTypeNode(member.type))
      throw new Error(`${name}: ${member.getText(source)} is not "command: [arguments, result]"`);
    const command = member.name.getText(source);
    const argType = checker.getTypeFromTypeNode(member.type.elements[0]);
    const index = checker.getIndexInfosOfType(argType);
    if (index.some((i) => !(i.type.flags & ts.TypeFlags.Never)))
      throw new Error(`${command}: its arguments are not a record of named members`);
    const args = new Map();
    for (const prop of checker.getPropertiesOfType(argType)) {
      const type = checker.getTypeOfSymbol(prop);
      const parts = type.isUnion() ? type.types : [type];
      args.set(prop.name, {
        optional: (prop.flags & ts.SymbolFlags.Optional) !== 0,
        nullable: parts.some((t) => t.flags & ts.TypeFlags.Null),
      });
    }
    out.set(command, args);
  }
  return out;
}

function readPage() {
  const program = ts.createProgram([tableFile], {
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
  });
  const errors = ts.getPreEmitDiagnostics(program);
  if (errors.length) throw new Error(ts.formatDiagnostics(errors, ts.createCompilerHost({})));
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(tableFile);
  return new Map([...pageCommands(checker, source, "Commands"), ...pageCommands(checker, source, "ShellCommands")]);
}

// command → Map(argument → {optional}) as the back end declares them.
function readBackEnd(listing) {
  const run = spawnSync(listing, [], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`${listing} failed: ${run.stderr}`);
  const out = new Map();
  for (const [command, names] of Object.entries(JSON.parse(run.stdout)))
    out.set(command, new Map(names.map((n) => (n.endsWith("?") ? [n.slice(0, -1), { optional: true }] : [n, { optional: false }]))));
  return out;
}

export function compare(page, backEnd) {
  const problems = [];
  for (const command of page.keys())
    if (!backEnd.has(command) && !pageOnly.has(command)) problems.push(`${command}: the page calls it, the back end lacks it`);
  for (const command of backEnd.keys())
    if (!page.has(command) && !backEndOnly.has(command)) problems.push(`${command}: the back end has it, the page's table lacks it`);
  for (const [command, pageArgs] of page) {
    const backArgs = backEnd.get(command);
    if (!backArgs) continue;
    for (const [arg, p] of pageArgs) {
      const b = backArgs.get(arg);
      const at = `${command}.${arg}`;
      if (!b) problems.push(`${at}: the page sends it, the back end does not read it`);
      else if (p.optional && !b.optional) problems.push(`${at}: the page may leave it out, the back end requires it`);
      else if (p.nullable && !b.optional) problems.push(`${at}: the page may send null, the back end requires a value`);
      else if (!p.optional && !p.nullable && b.optional && !lenient.has(at))
        problems.push(`${at}: the page always sends it, the back end takes it as optional`);
    }
    for (const arg of backArgs.keys())
      if (!pageArgs.has(arg)) problems.push(`${command}.${arg}: the back end reads it, the page's table lacks it`);
  }
  for (const at of lenient.keys()) {
    const [command, arg] = at.split(".");
    if (!backEnd.get(command)?.get(arg)?.optional || page.get(command)?.get(arg)?.optional !== false)
      problems.push(`${at}: listed as lenient, but is not`);
  }
  return problems;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const listing = process.argv[2];
  if (!listing) {
    console.error("usage: node tests/command_contract.mjs PLUMEO_COMMAND_LISTING");
    process.exit(2);
  }
  const page = readPage();
  const backEnd = readBackEnd(listing);
  const problems = compare(page, backEnd);
  for (const p of problems) console.error(p);
  console.log(`${page.size} commands on the page, ${backEnd.size} in the back end: ${problems.length} disagreements`);
  process.exit(problems.length ? 1 : 0);
}
