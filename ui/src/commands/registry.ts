// The command registry: every command the writer can run, with its palette
// word, section, the modes that offer it, its availability condition, the key
// hint (Linux form) and whether it first asks for a target node or for text.
// Labels and details come from the text tables ("cmd." + id, + ".hint").

export const SECTIONS = ["nav", "capture", "struct", "material", "view", "doc", "misc"] as const;
export type Section = (typeof SECTIONS)[number];

export const SECTION_LETTER: Readonly<Record<Section, string>> = {
  nav: "n", capture: "c", struct: "s", material: "t", view: "v", doc: "d", misc: "m",
};

export type CommandMode = "structure" | "write" | "panel" | "start";

export type When =
  | "navDown" | "notRoot" | "navNext" | "navPrev" | "manyNodes" | "zoomed" | "marked"
  | "panelOpen" | "readerOpen" | "sessionOpen" | "slotFree" | "columnsOk" | "editable"
  | "movable" | "childOk" | "anchorable" | "mergeOk" | "demoteOk" | "promoteOk"
  | "purgeable" | "restoreOk";

export interface CommandSpec {
  readonly id: string;
  readonly abbr: string;
  readonly section: Section;
  readonly modes: readonly CommandMode[];
  readonly when?: When;
  readonly keys?: string;
  readonly needsTarget?: true;
  readonly needsText?: true;
  readonly aliases: readonly string[];
  /** Has a detail text under "cmd.<id>.hint". */
  readonly hint?: true;
}

const S = ["structure"] as const;
const W = ["write"] as const;
const SW = ["structure", "write"] as const;
const SWP = ["structure", "write", "panel"] as const;
const SWSt = ["structure", "write", "start"] as const;

export const REGISTRY = [
  // Navigate
  { id: "down", abbr: "dn", section: "nav", modes: S, when: "navDown", aliases: ["first child"] },
  { id: "up", abbr: "up", section: "nav", modes: S, when: "notRoot", aliases: ["parent"] },
  { id: "next", abbr: "nx", section: "nav", modes: S, when: "navNext", aliases: ["next sibling"] },
  { id: "prev", abbr: "pv", section: "nav", modes: S, when: "navPrev", aliases: ["previous sibling"] },
  { id: "root", abbr: "rt", section: "nav", modes: S, when: "notRoot", keys: "gg", aliases: ["top"] },
  { id: "goto", abbr: "g", section: "nav", modes: S, when: "manyNodes", keys: "s", needsTarget: true, aliases: ["jump", "search", "find"] },
  { id: "zoom", abbr: "z", section: "nav", modes: S, when: "notRoot", aliases: ["hoist"], hint: true },
  { id: "unzoom", abbr: "uz", section: "nav", modes: S, when: "zoomed", aliases: ["unhoist"] },
  { id: "push", abbr: "mk", section: "nav", modes: S, aliases: ["mark"], hint: true },
  { id: "pop", abbr: "pp", section: "nav", modes: S, when: "marked", aliases: ["return"] },
  { id: "find", abbr: "f", section: "nav", modes: SW, keys: "Ctrl+Shift+F", aliases: ["find all", "search text", "查找", "grep"], hint: true },
  { id: "backlinks", abbr: "bl", section: "nav", modes: SW, when: "manyNodes", aliases: ["inbound", "cited by", "who links here"], hint: true },
  // Capture
  { id: "idea", abbr: "i", section: "capture", modes: SWP, keys: "Alt Alt", aliases: ["capture", "spark"] },
  { id: "question", abbr: "q", section: "capture", modes: SWP, aliases: ["capture question"] },
  // Structure
  { id: "add", abbr: "a", section: "struct", modes: S, when: "editable", keys: "o", aliases: ["sibling", "sibling after"] },
  { id: "add-before", abbr: "ab", section: "struct", modes: S, when: "editable", keys: "i", aliases: ["sibling before", "insert above"] },
  { id: "child", abbr: "c", section: "struct", modes: S, when: "childOk", keys: "n", aliases: ["new child"] },
  { id: "extract", abbr: "ex", section: "struct", modes: W, needsText: true, aliases: ["extract", "promote selection", "to node", "split"], hint: true },
  { id: "strike", abbr: "sk", section: "struct", modes: W, keys: "Ctrl+Shift+X", aliases: ["strikethrough", "delete", "cross out", "deleted"], hint: true },
  { id: "merge", abbr: "mg", section: "struct", modes: S, when: "mergeOk", aliases: ["absorb"], hint: true },
  { id: "promote", abbr: "pm", section: "struct", modes: S, when: "promoteOk", aliases: ["outdent"] },
  { id: "demote", abbr: "dm", section: "struct", modes: S, when: "demoteOk", aliases: ["indent"] },
  { id: "move", abbr: "mv", section: "struct", modes: S, when: "movable", needsTarget: true, aliases: ["refile"] },
  { id: "wrap", abbr: "wr", section: "struct", modes: S, when: "editable", needsText: true, aliases: ["parent above"] },
  { id: "aside", abbr: "as", section: "struct", modes: S, when: "editable", aliases: ["exclude"], hint: true },
  { id: "rename", abbr: "rn", section: "struct", modes: S, when: "editable", needsText: true, aliases: ["retitle"] },
  { id: "graveyard", abbr: "rm", section: "struct", modes: S, when: "movable", keys: "dd", aliases: ["delete", "remove"], hint: true },
  { id: "restore", abbr: "rs", section: "struct", modes: S, when: "restoreOk", needsTarget: true, aliases: ["recover", "move out"], hint: true },
  { id: "delete", abbr: "del", section: "struct", modes: S, when: "purgeable", keys: "dd", aliases: ["purge", "remove forever"], hint: true },
  { id: "undo", abbr: "u", section: "struct", modes: S, keys: "Ctrl+Z", aliases: ["structural undo"] },
  { id: "redo", abbr: "rd", section: "struct", modes: S, keys: "Ctrl+Shift+Z", aliases: ["structural redo"] },
  { id: "rel", abbr: "rel", section: "struct", modes: S, when: "editable", aliases: ["but", "opposition", "contrast"], hint: true },
  { id: "epi", abbr: "epi", section: "struct", modes: S, when: "editable", aliases: ["tier", "epistemic", "confidence"], hint: true },
  { id: "status", abbr: "st", section: "struct", modes: SW, when: "editable", aliases: ["done", "finished", "todo", "needs work", "progress"], hint: true },
  { id: "link-ref", abbr: "lr", section: "struct", modes: W, when: "manyNodes", needsTarget: true, aliases: ["ref", "link", "see also", "cite"], hint: true },
  { id: "link-sup", abbr: "ls", section: "struct", modes: W, when: "manyNodes", needsTarget: true, aliases: ["support", "sup", "agree"], hint: true },
  { id: "link-but", abbr: "lb", section: "struct", modes: W, when: "manyNodes", needsTarget: true, aliases: ["rebut", "but link", "oppose", "counter"], hint: true },
  { id: "embed", abbr: "em", section: "struct", modes: W, when: "manyNodes", needsTarget: true, aliases: ["transclude", "include", "mirror content"], hint: true },
  // Discuss and materials
  { id: "discuss", abbr: "dc", section: "material", modes: SW, when: "anchorable", aliases: ["chat", "spawn", "ai", "dashboard"], hint: true },
  { id: "research", abbr: "re", section: "material", modes: SW, when: "anchorable", aliases: ["spawn research", "web"], hint: true },
  { id: "reverse-outline", abbr: "ro", section: "material", modes: SW, when: "anchorable", aliases: ["mirror", "outline audit"], hint: true },
  { id: "audit", abbr: "au", section: "material", modes: SW, when: "anchorable", aliases: ["argument audit"], hint: true },
  { id: "collect", abbr: "cl", section: "material", modes: SWP, when: "anchorable", aliases: ["link", "quote", "clip", "reference", "save source"], hint: true },
  { id: "materials", abbr: "mat", section: "material", modes: SWP, when: "slotFree", aliases: ["mat", "archive", "sources", "collected"], hint: true },
  { id: "distill", abbr: "ds", section: "material", modes: SWP, when: "sessionOpen", aliases: ["harvest", "join"], hint: true },
  { id: "reanchor", abbr: "ra", section: "material", modes: SWP, when: "readerOpen", needsTarget: true, aliases: ["move material", "re-anchor", "reattach", "move to node"], hint: true },
  { id: "delete-material", abbr: "x", section: "material", modes: SWP, when: "readerOpen", aliases: ["drop", "remove material"], hint: true },
  { id: "close-panel", abbr: "cx", section: "material", modes: SWP, when: "panelOpen", keys: "Ctrl+.", aliases: ["close panel", "close discussion"] },
  // View
  { id: "columns", abbr: "co", section: "view", modes: S, when: "columnsOk", aliases: ["miller", "gingko"], hint: true },
  { id: "compile", abbr: "cp", section: "view", modes: SWP, when: "slotFree", keys: "Ctrl+Shift+P", aliases: ["preview", "linear"], hint: true },
  { id: "graph", abbr: "gr", section: "view", modes: SWP, when: "slotFree", aliases: ["dag", "argument map", "论证图", "map"], hint: true },
  { id: "zen", abbr: "zen", section: "view", modes: SW, keys: "Ctrl+Shift+Enter", aliases: ["fullscreen"] },
  { id: "focus", abbr: "fo", section: "view", modes: W, keys: "Ctrl+Shift+F", aliases: ["focus mode"] },
  { id: "raw", abbr: "raw", section: "view", modes: W, aliases: ["source", "markdown"] },
  { id: "web-pictures", abbr: "wp", section: "view", modes: SW, aliases: ["remote images", "web images", "网络图片", "load images"], hint: true },
  { id: "live-fix", abbr: "lf", section: "view", modes: W, aliases: ["live correction", "click to fix", "inline fix"], hint: true },
  { id: "vim", abbr: "vim", section: "view", modes: W, aliases: [] },
  // Document
  { id: "open", abbr: "op", section: "doc", modes: SWSt, keys: "Ctrl+O", aliases: [] },
  { id: "new", abbr: "nw", section: "doc", modes: SWSt, keys: "Ctrl+N", aliases: [] },
  { id: "recent", abbr: "rc", section: "doc", modes: SWSt, aliases: [] },
  { id: "close-doc", abbr: "cd", section: "doc", modes: SWP, keys: "Ctrl+Shift+W", aliases: ["close document", "close file", "start screen", "back to start"], hint: true },
  { id: "reveal-doc", abbr: "rv", section: "doc", modes: SW, keys: "Ctrl+Shift+R", aliases: ["file manager", "show in folder", "reveal", "path", "locate"], hint: true },
  { id: "proof", abbr: "pf", section: "doc", modes: SWP, when: "slotFree", aliases: ["proofread", "spelling", "typos", "check node", "rescan"], hint: true },
  { id: "proof-doc", abbr: "pfd", section: "doc", modes: SWP, when: "slotFree", aliases: ["proofread document", "check all", "spelling document"], hint: true },
  { id: "export", abbr: "ep", section: "doc", modes: SW, aliases: ["deliver", "compiled", "save as", "publish"], hint: true },
  { id: "set-target", abbr: "tg", section: "doc", modes: SW, aliases: ["target", "goal", "word count", "目标"], hint: true },
  { id: "provenance", abbr: "prov", section: "doc", modes: SW, aliases: ["stats", "sources", "where from", "统计"], hint: true },
  { id: "history", abbr: "hi", section: "doc", modes: SW, aliases: ["versions", "version history", "snapshots", "历史", "版本"], hint: true },
  { id: "doc-history", abbr: "dhi", section: "doc", modes: SW, aliases: ["document history", "document as of", "deleted sections", "bring back", "文档历史", "找回"], hint: true },
  { id: "copy-compiled", abbr: "cy", section: "doc", modes: SW, aliases: ["copy", "clipboard", "compiled text"], hint: true },
  // Misc
  { id: "lang", abbr: "ln", section: "misc", modes: SWSt, aliases: ["language", "english"] },
  { id: "help", abbr: "h", section: "misc", modes: ["structure", "write", "start", "panel"], keys: "Ctrl+Shift+/", aliases: [] },
  { id: "about", abbr: "abt", section: "misc", modes: SWSt, aliases: [] },
  { id: "update", abbr: "upd", section: "misc", modes: SWSt, aliases: ["upgrade"] },
] as const satisfies readonly CommandSpec[];

export type CommandId = (typeof REGISTRY)[number]["id"];

const byId = new Map<string, CommandSpec>(REGISTRY.map((c) => [c.id, c]));

export function commandSpec(id: CommandId): CommandSpec {
  return byId.get(id) as CommandSpec;
}
