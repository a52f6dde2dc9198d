// The back end's command table: each command's argument object and result.
// Keeping it as one type lets `invoke` check names, arguments and results.
import type {
  AssistantSettings, AssistantState, BodiesPart,
  BodyResult, CollectInput, Compiled, DiscussionEvent, DiscussionFile, DiscussionMeta, JournalEvent, MaterialFields, MaterialFile,
  HistoryVersion, MaterialMeta, ProvenanceAnswer, RescueMaterial, SearchAnswer, Snapshot, SnapshotAnswer, TargetsAnswer, UpdateInfo, Verb, VerbResult,
} from "./types";

type Epoch = { epoch: number | null };
/** The revision the page holds: the answer may then be a change set against it. */
type Based = Epoch & { base?: number };
type None = Record<string, never>;
type Json = Readonly<Record<string, unknown>>;

export interface Commands {
  /** `tab`: the page opening it; the page that held the document lets go first ("doc-moved"). */
  doc_new: [{ path: string; tab?: string }, Snapshot];
  doc_open: [{ path: string; outline?: boolean; tab?: string }, Snapshot];
  /** The page named `tab` sent everything it held: another page may take the document. */
  doc_release: [{ tab: string }, null];
  /** Text refused as belonging to a document this page no longer holds, kept in a recovery bundle: its path. */
  doc_rescue_stray: [{ path: string; bodies: readonly { id: string; title: string; body: string }[] }, string];
  doc_bodies: [{ epoch: number; rev: number; start: number }, BodiesPart];
  doc_snapshot: [None, Snapshot];
  doc_close: [Epoch, string | null];
  /** The discarded copy of another program's version that a forced save replaced, or null. */
  doc_save: [Epoch & { force?: boolean }, string | null];
  doc_reload: [{ chosen: boolean }, Snapshot];
  set_conflict_hold: [Epoch & { held: boolean }, null];
  doc_rescue_held: [Epoch & { materials: readonly RescueMaterial[] }, string];
  doc_undo: [Based, SnapshotAnswer];
  doc_redo: [Based, SnapshotAnswer];
  verb_apply: [Based & { verb: Verb; save?: boolean }, VerbResult];
  node_set_body: [Based & { id: string; body: string; save?: boolean }, BodyResult];
  node_graveyard: [Based & { id: string }, VerbResult];
  doc_capture: [Based & { text: string; kind: "question" | "idea" }, VerbResult];
  journal_append: [{ path: string; events: readonly JournalEvent[] }, string | null];
  watch_document: [{ path: string }, null];
  unwatch_document: [None, null];
  doc_compile: [None, Compiled];
  /** The path written; with what could not be embedded (pictures, HTML, undrawn diagrams) when anything. */
  doc_export: [{ path: string }, string | { path: string; leftOut: readonly string[] }];
  doc_compiled_text: [None, string];
  /** Whether the open document may show web pictures (the writer's choice, kept by the back end). */
  doc_remote_images: [None, boolean];
  doc_allow_remote_images: [{ allow: boolean }, boolean];
  /** A web picture of the open document, fetched by the back end, as a data: address. */
  doc_remote_image: [{ url: string }, string];
  /** Keeps a drawing the page made of a diagram, for the exports. */
  doc_keep_diagram: [{ syntax: string; code: string; svg: string }, null];
  /** Calls off the exports converting now: true when there was one. */
  doc_export_cancel: [None, boolean];
  proof_check: [{ segments: readonly { from: number; text: string }[]; ignore: readonly string[] }, Json[]];
  proof_ignore_load: [{ doc: string }, string[]];
  proof_ignore_add: [{ doc: string; keys: readonly string[] }, string[]];
  proof_reload_table: [None, null];
  /** Whether English words can be checked (the dictionary is there). */
  proof_status: [None, { spell: boolean }];
  discussion_spawn: [{ anchor: string; mode: string; selection?: string }, DiscussionMeta];
  discussion_send: [{ id: string; text: string }, string | null];
  discussion_resume: [{ id: string }, DiscussionMeta];
  discussion_close: [{ id: string }, null];
  discussion_close_all: [None, null];
  discussion_discard: [{ id: string }, null];
  discussion_distill: [{ id: string }, null];
  discussion_delete: [{ id: string }, null];
  discussion_reanchor: [{ id: string; anchor: string }, DiscussionMeta];
  discussion_get: [{ id: string }, DiscussionFile];
  discussion_list: [None, DiscussionMeta[]];
  assistant_settings_get: [None, AssistantState];
  assistant_settings_set: [{ settings: AssistantSettings }, AssistantState];
  /** One short question to the service: its answer. */
  assistant_test: [{ settings: AssistantSettings }, { reply: string }];
  material_list: [None, MaterialMeta[]];
  material_get: [{ id: string }, MaterialFile];
  material_collect: [{ input: CollectInput }, MaterialMeta];
  material_import_file: [{ path: string; anchor: string; note?: string }, MaterialMeta];
  material_update: [Epoch & { id: string } & MaterialFields, MaterialMeta];
  material_reanchor: [{ id: string; anchor: string }, MaterialMeta];
  material_delete: [{ id: string }, null];
  set_context: [{ context: { doc: string | null; node?: string } }, null];
  inject_ack: [{ ticket: string; ok: boolean }, boolean];
  inject_done: [{ ticket: string }, null];
  clipboard_text: [None, string];
  exit_ack: [None, null];
  exit_now: [None, null];
  exit_cancel: [None, null];
  check_update: [None, UpdateInfo];
  install_update: [None, null];
  restart_app: [None, never];
  doc_search: [{ query: string; case?: boolean; whole?: boolean; grave?: boolean }, SearchAnswer];
  doc_provenance: [None, ProvenanceAnswer];
  /** The first call of a day notes the main line's count as the day's start. */
  doc_targets: [None, TargetsAnswer];
  /** A target of 0 removes it; "root" names the document. */
  doc_target_set: [{ node: string; target: number }, TargetsAnswer];
  /** The page's kept settings ("plumeo:" key → value) from page-settings.json. */
  settings_load: [None, Record<string, string>];
  /** Sets kept settings; null forgets one. Only kept keys are taken. */
  settings_save: [{ values: Readonly<Record<string, string | null>> }, null];
  /** The section's saved versions, newest first, also of a section since merged, split off or purged. */
  node_history: [{ id: string }, HistoryVersion[]];
  node_history_get: [{ id: string; digest: string }, { title: string; body: string }];
  /** The document's saves newest first: how many sections each recorded, and a name given to one of them. */
  doc_history_list: [None, { at: number; sections: number; name: string | null }[]];
  /** The whole document's Markdown as the last save at or before `at` (ms) left it. */
  doc_history_at: [{ at: number }, string];
  /** Labels a version, which keeps it for good; an empty name removes the label. */
  history_name: [{ id: string; digest: string; name: string }, null];
}

/**
 * Facilities of the shells that sit beside the command table, prefixed
 * `shell_` (version, dialogs, opener, window, zoom, folder listing). Both
 * shells answer them; browser mode refuses what a page cannot have and
 * offers `shell_list_dir` for an in-page file chooser instead of dialogs.
 */
export interface ShellCommands {
  shell_app_version: [None, string];
  shell_dialog_open: [{ filters: readonly DialogFilter[] }, string | null];
  shell_dialog_save: [{ filters: readonly DialogFilter[]; defaultPath: string }, string | null];
  shell_open_url: [{ url: string }, null];
  shell_reveal_path: [{ path: string }, null];
  shell_window_fullscreen: [{ on: boolean }, null];
  shell_window_title: [{ title: string }, null];
  shell_zoom: [{ level: number }, null];
  shell_list_dir: [{ path?: string }, DirListing];
  /** The window only: paths of the files just dropped on the page, which WebKit does not show it. */
  shell_dropped_paths: [None, string[]];
  shell_path_exists: [{ path: string }, boolean];
  /** The file the writer asked to open from outside the page (`plumeo FILE`), once; null when none waits. */
  shell_take_open_file: [None, string | null];
  shell_take_not_opened: [None, string[]];
}

/** A folder as `shell_list_dir` lists it: folders first, then Markdown files. */
export interface DirListing {
  readonly path: string;
  readonly parent: string | null;
  readonly entries: readonly {
    readonly name: string;
    readonly path: string;
    readonly dir: boolean;
    /** Why the entry cannot be opened: its name is not UTF-8, so `path` is an altered one. */
    readonly notOpenable?: "name-not-utf8";
  }[];
}

export interface DialogFilter {
  readonly name: string;
  readonly extensions: readonly string[];
}

export type AllCommands = Commands & ShellCommands;
export type CommandName = keyof AllCommands;
export type ArgsOf<C extends CommandName> = AllCommands[C][0];
export type ResultOf<C extends CommandName> = AllCommands[C][1];

/** The back end's events and their payloads. */
export interface Events {
  "menu-cmd": "new" | "open" | "save" | "close-doc" | "reveal-doc";
  "app-exiting": null;
  "app-exiting-final": null;
  "quit-slow": null;
  "update-progress": { v: string; pct: number };
  /** A running export's step: "read", "write", "retag", "draw" (`done` of `total` parts), "join". */
  "export-progress": { path: string; stage: string; done: number; total: number };
  "doc-external-change": { path?: string; epoch: number };
  "doc-refresh": Snapshot;
  /** The page named `tab` is asked to send what it holds and let go: page `to` opens a document. */
  "doc-moved": { tab: string; to: string };
  "discussion-event": DiscussionEvent;
  "vokko-inject": { kind: "idea" | "question"; source?: string; target: "cursor"; text: string; ticket: string };
  "vokko-mask": { masked: boolean };
  /** A file waits to be opened: the page takes it with `shell_take_open_file`. */
  "open-file": null;
}
export type EventName = keyof Events;
