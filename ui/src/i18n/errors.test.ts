import { describe, expect, it } from "vitest";
import { TransportError } from "../bridge/link";
import { errorText, isConflictSignal, undoErrorText } from "./errors";

describe("errorText", () => {
  const cases: { err: unknown; lang: "zh" | "en"; want: string }[] = [
    { err: "", lang: "zh", want: "出了点问题，但没有留下说明" },
    { err: "   ", lang: "en", want: "Something went wrong, with nothing to say about it" },
    { err: null, lang: "en", want: "Something went wrong, with nothing to say about it" },
    { err: "cannot move root", lang: "zh", want: "文件根不能移动" },
    { err: new Error("no document open"), lang: "en", want: "No document is open" },
    { err: "vx:stale-document", lang: "zh", want: "这个改动属于已经关掉的文档，没有执行" },
    {
      err: "vx:write-failed No space left on device (os error 28)", lang: "en",
      want: "The write did not reach the disk, so this change was not saved: No space left on device (os error 28)",
    },
    { err: new Error("vx:write-failed disk full"), lang: "zh", want: "写不进磁盘，这次改动没有落盘：disk full" },
    { err: "vx:update-gh-failed", lang: "en", want: "The gh CLI failed " },
    { err: "vx:no-such-code detail", lang: "en", want: "vx:no-such-code detail" },
    { err: new TransportError("Failed to fetch (proof_check)"), lang: "zh", want: "连不上羽笔的后端" },
    // The browser's own words, when they reach us as a plain error or string.
    { err: new TypeError("Failed to fetch"), lang: "zh", want: "连不上羽笔的后端" },
    { err: "NetworkError when attempting to fetch resource.", lang: "en", want: "cannot reach Plumeo's back end" },
    // The system's words for a failed file operation, with and without their number.
    { err: "vx:write-failed No space left on device (os error 28)", lang: "zh", want: "写不进磁盘，这次改动没有落盘：磁盘空间不足（系统错误 28）" },
    { err: "cannot read /h/a.md: No such file or directory (os error 2)", lang: "zh", want: "读不了 /h/a.md：没有这个文件或文件夹（系统错误 2）" },
    { err: "Input/output error", lang: "zh", want: "出错了：读写设备出错" },
  ];
  for (const c of cases) {
    it(`${String(c.err)} (${c.lang})`, () => expect(errorText(c.lang, c.err)).toBe(c.want));
  }
});

// The back end's sentences as its sources write them (grep src/ for Err{ and
// refusal returns), and what the writer reads in each language: the system's
// own detail (an OS message, a path) is kept after a colon.
describe("the back end's plain errors", () => {
  const cases: { err: string; zh: string; en: string }[] = [
    { err: "browser mode cannot show a file in the file manager", zh: "浏览器模式下没法在文件管理器里显示文件", en: "Browser mode cannot show a file in the file manager" },
    { err: "already at max depth", zh: "已经是最深一层（六级标题），不能再往下", en: "Already at the deepest level (a level-6 heading): it cannot go further down" },
    { err: "unknown node 01HZX", zh: "找不到这个节点：01HZX", en: "No such node: 01HZX" },
    {
      err: "cannot start the discussion: the environment variable K that should hold the API key is not set",
      zh: "无法开始讨论：the environment variable K that should hold the API key is not set",
      en: "Cannot start the discussion: the environment variable K that should hold the API key is not set",
    },
    {
      err: 'cannot read "/h/a.md": stream did not contain valid UTF-8',
      zh: '读不了 "/h/a.md"：不是有效的 UTF-8 文本', en: 'Cannot read "/h/a.md": it is not valid UTF-8 text',
    },
    {
      err: "cannot list /h/x: Permission denied",
      zh: "列不出 /h/x：没有权限", en: "Cannot list /h/x: Permission denied",
    },
    {
      err: 'cannot close this document until "/h/a.md" is saved: vx:write-failed /h/a.md: Read-only file system (os error 30)',
      zh: '"/h/a.md" 还没存上，所以不能关闭这份文档：vx:write-failed /h/a.md: 文件系统是只读的（系统错误 30）',
      en: 'Cannot close this document until "/h/a.md" is saved: vx:write-failed /h/a.md: Read-only file system (os error 30)',
    },
    {
      err: "vx:rescue-failed cannot create \"/h/a.vx/discarded\": Read-only file system (os error 30)",
      zh: '写不出恢复文件，所以这份文档先留在原处：建不了 "/h/a.vx/discarded"：文件系统是只读的（系统错误 30）',
      en: 'The recovery file could not be written, so this document stays where it is: Cannot create "/h/a.vx/discarded": Read-only file system (os error 30)',
    },
    {
      err: "cannot show /h/a.md in its folder: no file manager is installed (no handler)",
      zh: "没法在文件夹里显示 /h/a.md：没有装文件管理器 (no handler)", en: "Cannot show /h/a.md in its folder: no file manager is installed (no handler)",
    },
    { err: "watch 失败: No space left on device (os error 28)", zh: "没法盯住文档所在的文件夹：磁盘空间不足（系统错误 28）", en: "Cannot watch the document's folder: No space left on device (os error 28)" },
    { err: "文档没有父目录", zh: "文档不在任何文件夹里", en: "The document has no parent folder" },
    { err: "missing field `path`", zh: "程序内部出了错（请把这句话告诉开发者）：missing field `path`", en: "Something went wrong inside Plumeo (please pass this on to its developers): missing field `path`" },
    // A sentence not known here is still framed in the interface's language, and kept whole.
    { err: "a brand new failure", zh: "出错了：a brand new failure", en: "a brand new failure" },
    { err: "全新的失败", zh: "全新的失败", en: "Something went wrong: 全新的失败" },
  ];
  for (const c of cases) {
    it(c.err, () => {
      expect(errorText("zh", c.err)).toBe(c.zh);
      expect(errorText("en", c.err)).toBe(c.en);
    });
  }

  // Every sentence the back end can give, each known (never the bare fallback).
  const ALL = [
    "browser mode has no file dialog: choose the file in the page", "browser mode opens no other window: open the link from the page",
    "browser mode cannot show a file in the file manager", "in browser mode full screen is the browser's (F11)",
    "in browser mode zoom is the browser's (Ctrl+plus, Ctrl+minus)", "in browser mode the clipboard is the browser's: paste with Ctrl+V",
    "root has no siblings; use child", "node has no parent", "already at max depth", "already at top level",
    "this section has subsections too deep to demote", "cannot move root", "cannot move into own subtree",
    "this section is too deep to fit under that one", "cannot wrap root", "subtree too deep to wrap",
    "this section has subsections too deep to wrap", "cannot delete the root", "root cannot merge", "no next sibling to merge",
    "root cannot be aside", "rename the file to retitle the document", "root has no primary edge", "root carries no epi tier",
    "root carries no status", "unknown node x", "no document open", "nothing to undo", "nothing to redo",
    "permanent delete applies inside the graveyard only", "cannot graveyard the root", "already in the graveyard",
    "inbox nested too deep", "document has no parent directory", "document has no recovery directory",
    'cannot open another document until "/a.md" is saved: x', 'cannot create a document until "/a.md" is saved: x',
    'cannot read "/a.md": not an ordinary file', "cannot read /a.md: file too large", "cannot read /a.md: the file is larger than the 64 MB limit",
    "cannot read /a.md: not enough memory to read the file", "cannot look at /a.md: x", 'cannot stage "/a.md": x', 'cannot commit "/a.md": x',
    'cannot sync recovery directory "/a": x', 'cannot verify recovery document "/a.md": x', 'cannot verify recovery details "/a.json": x',
    "cannot prepare recovery bundle: x", "cannot allocate a unique recovery bundle", "cannot allocate a unique recovery file",
    "could not allocate a unique staging file", "write target has no file name", 'cannot keep the other version of "/a.md": x',
    "cannot create sidecar dir: x", "cannot create materials dir: x", "cannot open journal: x", "journal write failed: x",
    "创建 watcher 失败: x", "not an absolute path: a", "refused to open file:///etc: only http, https and mailto addresses open",
    "cannot open https://a: x", "cannot show /a.md in its folder: not a valid path", "the window is closing", "the application is exiting",
    "claude CLI not found", "cannot start claude sidecar: x", "cannot start the discussion: x", "discussion is not live", "the anchor node no longer exists",
    "the document this discussion belongs to is no longer open", "a folder is not a material — drop the files inside it",
    "a link needs a URL", "a quote needs some text", "the file is larger than an upload may be", "cannot delete material: x",
    "cannot read discussion: x", "reanchor failed: x", "cannot copy file: x",
    "invalid type: integer `3`, expected a string", "unknown variant `x`, expected `chat`", "unknown command nope", "malformed message",
    "invariant violated after move: x", "unknown verb", "capture failed to canonicalize", "state lock poisoned",
    "journal event 0 is not a flat event object", "the body is not JSON", "zoom level 9 is outside 0.25 to 5",
    "not enough memory for this command", "send the file's bytes as the body, not as a form",
    'cannot keep the existing "/a.md": x', "cannot locate the application data directory: HOME is not set", "not a folder",
    "delete failed: x", "sidecar write failed: x", "unknown material kind poem", "it does not lie inside the materials folder",
    "the copy stopped", "the upload was cut off before its end",
  ];
  it("know every sentence the back end gives", () => {
    for (const err of ALL) {
      const zh = errorText("zh", err);
      expect(zh.startsWith("出错了："), err).toBe(false);
      expect(zh, err).toMatch(/[\u3400-\u9fff]/);
      expect(errorText("en", err).startsWith("Something went wrong: "), err).toBe(false);
    }
  });
});

describe("conflict signal", () => {
  it.each([
    ["vx:external-change", true],
    ["vx:conflict-held", true],
    ["Save failed: vx:conflict-held", true],
    ["vx:conflict-not-held", false],
    ["vx:write-failed x", false],
  ])("%s → %s", (err, want) => expect(isConflictSignal(err)).toBe(want));
});

describe("undo and redo errors", () => {
  it("show coded errors through their text and plain ones as nothing to undo", () => {
    expect(undoErrorText("zh", "vx:stale-document", "undo")).toBe("这个改动属于已经关掉的文档，没有执行");
    expect(undoErrorText("zh", "nothing to undo", "undo")).toBe("没有可撤销的结构操作");
    expect(undoErrorText("en", "whatever", "redo")).toBe("No structural change to redo");
  });
});
