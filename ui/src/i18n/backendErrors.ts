// The back end's plain sentences, matched and said in the interface's
// language. A named group fills the placeholder of the same name; a
// `detail` is the system's own words (an OS message, an inner cause) and is
// kept after a colon, itself translated when it is one of our sentences.

export interface PlainError {
  readonly pattern: RegExp;
  readonly key: string;
}

const exact = (text: string, key: string): PlainError => ({
  pattern: new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`),
  key,
});

export const PLAIN_ERRORS: readonly PlainError[] = [
  // Browser mode refuses what a page cannot have.
  exact("browser mode has no file dialog: choose the file in the page", "error.browserNoDialog"),
  exact("browser mode opens no other window: open the link from the page", "error.browserNoWindow"),
  exact("browser mode cannot show a file in the file manager", "error.browserNoReveal"),
  exact("in browser mode full screen is the browser's (F11)", "error.browserFullscreen"),
  exact("in browser mode zoom is the browser's (Ctrl+plus, Ctrl+minus)", "error.browserZoom"),
  exact("in browser mode the clipboard is the browser's: paste with Ctrl+V", "error.browserClipboard"),
  // Structural verbs and their refusals.
  exact("root has no siblings; use child", "notice.rootNoSiblings"),
  exact("node has no parent", "error.noParent"),
  exact("already at max depth", "error.maxDepth"),
  exact("already at top level", "error.topLevel"),
  exact("this section has subsections too deep to demote", "error.tooDeepDemote"),
  exact("cannot move root", "error.moveRoot"),
  exact("cannot move into own subtree", "error.moveIntoSelf"),
  exact("this section is too deep to fit under that one", "error.tooDeepMove"),
  exact("cannot wrap root", "error.wrapRoot"),
  exact("subtree too deep to wrap", "error.tooDeepWrap"),
  exact("this section has subsections too deep to wrap", "error.tooDeepWrap"),
  exact("cannot delete the root", "error.deleteRoot"),
  exact("root cannot merge", "error.mergeRoot"),
  exact("no next sibling to merge", "error.mergeNoNext"),
  exact("root cannot be aside", "error.rootAside"),
  exact("rename the file to retitle the document", "error.rootRename"),
  exact("root has no primary edge", "error.rootRel"),
  exact("root carries no epi tier", "error.rootEpi"),
  exact("root carries no status", "error.rootStatus"),
  { pattern: /^unknown node (?<id>.*)$/, key: "error.unknownNode" },
  // The document store.
  exact("no document open", "error.noDocument"),
  exact("nothing to undo", "notice.nothingToUndo"),
  exact("nothing to redo", "notice.nothingToRedo"),
  exact("permanent delete applies inside the graveyard only", "error.deleteOutsideGrave"),
  exact("cannot graveyard the root", "error.graveyardRoot"),
  exact("already in the graveyard", "error.alreadyGraveyard"),
  exact("inbox nested too deep", "error.inboxTooDeep"),
  exact("document has no parent directory", "error.noParentDir"),
  exact("文档没有父目录", "error.noParentDir"),
  exact("document has no recovery directory", "error.noRecoveryDir"),
  { pattern: /^cannot (?<reason>open another document|create a document|close this document) until (?<path>.+?) is saved: (?<detail>.+)$/s, key: "error.unsavedBlocks" },
  // Files: the path and the system's detail stay as they are.
  exact("stream did not contain valid UTF-8", "error.notUtf8"),
  exact("the file is not valid UTF-8", "error.notUtf8"),
  exact("not an ordinary file", "error.notOrdinaryFile"),
  exact("file too large", "error.fileTooLarge"),
  { pattern: /^the file is larger than the (?<mb>\d+) MB limit$/, key: "error.largerThanLimit" },
  exact("not enough memory to read the file", "error.noMemoryRead"),
  { pattern: /^cannot read (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotRead" },
  { pattern: /^cannot list (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotList" },
  { pattern: /^cannot look at (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotLookAt" },
  { pattern: /^cannot create (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotCreate" },
  { pattern: /^(?:cannot stage|cannot commit|cannot sync recovery directory) (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotWriteRecovery" },
  { pattern: /^cannot verify recovery (?:document|details) (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotVerifyRecovery" },
  { pattern: /^cannot prepare recovery bundle: (?<detail>.+)$/s, key: "error.cannotPrepareRecovery" },
  { pattern: /^cannot allocate a unique recovery (?:bundle|file)$/, key: "error.noRecoveryName" },
  exact("could not allocate a unique staging file", "error.noStagingName"),
  exact("write target has no file name", "error.noFileName"),
  { pattern: /^cannot keep the other version of (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotKeepTheirs" },
  { pattern: /^cannot keep the existing (?<path>.+?): (?<detail>.+)$/s, key: "error.cannotKeepExisting" },
  exact("cannot locate the application data directory: HOME is not set", "error.noHome"),
  exact("not a folder", "error.notAFolder"),
  // The sidecar folder, its journal and the watch on the document's folder.
  { pattern: /^cannot create (?:sidecar|materials|discussions|blobs) dir: (?<detail>.+)$/s, key: "error.cannotCreateSidecar" },
  { pattern: /^cannot open journal: (?<detail>.+)$/s, key: "error.journalOpen" },
  { pattern: /^journal write failed: (?<detail>.+)$/s, key: "error.journalWrite" },
  { pattern: /^(?:watch 失败|创建 watcher 失败): (?<detail>.+)$/s, key: "error.watchFailed" },
  // Opening addresses and showing files.
  { pattern: /^not an absolute path: (?<path>.*)$/s, key: "error.notAbsolute" },
  { pattern: /^refused to open (?<url>.+?): only http, https and mailto addresses open$/s, key: "error.refusedUrl" },
  { pattern: /^cannot open (?<url>.+?): (?<detail>.+)$/s, key: "error.cannotOpenUrl" },
  { pattern: /^cannot show (?<path>.+?) in its folder: (?<detail>.+)$/s, key: "error.cannotReveal" },
  exact("not a valid path", "error.notValidPath"),
  { pattern: /^no file manager is installed(?<detail>.*)$/s, key: "error.noFileManager" },
  exact("the window is closing", "error.windowClosing"),
  exact("the application is exiting", "error.exiting"),
  // Discussions and materials.
  exact("claude CLI not found", "error.claudeMissing"),
  { pattern: /^cannot start claude sidecar: (?<detail>.+)$/s, key: "error.claudeStart" },
  { pattern: /^cannot start the discussion: (?<detail>.+)$/s, key: "error.assistantStart" },
  exact("discussion is not live", "error.discussionNotLive"),
  exact("the anchor node no longer exists", "error.anchorGone"),
  exact("the document this discussion belongs to is no longer open", "error.discussionDocClosed"),
  exact("a folder is not a material — drop the files inside it", "error.folderNotMaterial"),
  exact("a link needs a URL", "error.linkNeedsUrl"),
  exact("a quote needs some text", "error.quoteNeedsText"),
  exact("the file is larger than an upload may be", "error.uploadTooLarge"),
  { pattern: /^cannot (?:read|write|delete) (?:material|discussion): (?<detail>.+)$/s, key: "error.materialFile" },
  { pattern: /^(?:reanchor failed|cannot copy file|delete failed|sidecar write failed): (?<detail>.+)$/s, key: "error.materialFile" },
  exact("it does not lie inside the materials folder", "error.outsideMaterials"),
  exact("the copy stopped", "error.copyStopped"),
  exact("the upload was cut off before its end", "error.uploadCut"),
  // Faults of the program itself, never of the writer: said as such, with the words kept.
  {
    pattern: /^(?<detail>(?:invalid type|invalid value|missing field|unknown variant|unknown command|malformed message|invariant violated|unknown verb|unknown discussion mode|unknown material kind|capture failed to canonicalize|state lock poisoned|journal event \d|range \d|ranges end at|the body is not JSON|the body nests deeper|send the file's bytes|zoom level|not enough memory for this command|bad (?:material|discussion) file|(?:material|discussion) id mismatch|invalid (?:discussion|material) id|missing root|root must not have a parent|spine not a tree|dangling child id|parent link broken|role node .* is not aside|duplicate role)[^]*)$/,
    key: "error.internal",
  },
];

/** Placeholder reasons of "cannot … until … is saved" in the interface's words. */
export const REASONS: Readonly<Record<string, string>> = {
  "open another document": "error.reason.open",
  "create a document": "error.reason.create",
  "close this document": "error.reason.close",
};

/**
 * The operating system's words for a failed file operation (strerror), as
 * they end the back end's sentences, with the error number it adds.
 */
export const OS_WORDS: Readonly<Record<string, string>> = {
  "No such file or directory": "error.os.noent",
  "Permission denied": "error.os.acces",
  "Operation not permitted": "error.os.perm",
  "File exists": "error.os.exist",
  "Is a directory": "error.os.isdir",
  "Not a directory": "error.os.notdir",
  "No space left on device": "error.os.nospc",
  "Read-only file system": "error.os.rofs",
  "Too many levels of symbolic links": "error.os.loop",
  "Directory not empty": "error.os.notempty",
  "Disk quota exceeded": "error.os.dquot",
  "File name too long": "error.os.nametoolong",
  "Input/output error": "error.os.io",
  "Device or resource busy": "error.os.busy",
  "Invalid cross-device link": "error.os.xdev",
};
