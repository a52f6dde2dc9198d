// Records exchanged with the back end, in the shapes its command and event
// tables fix. Keys are the JSON keys, so they are read without conversion.

export type NodeRole = "inbox" | "grave";
export type NodeStatus = "done" | "fix";
export type RenderMode = "heading" | "flat" | "silent";

export interface DocNode {
  readonly id: string;
  readonly level: number;
  readonly title: string;
  readonly body: string;
  readonly aside: boolean;
  readonly role?: NodeRole;
  readonly render: RenderMode | null;
  readonly rel?: string;
  readonly epi?: string;
  readonly status?: NodeStatus;
  readonly children: readonly string[];
  readonly parent?: string;
}

export interface Edge {
  readonly from: string;
  readonly to: string;
  readonly kind: "ref" | "embed";
  readonly rel?: string;
  readonly dangling: boolean;
}

export interface Snapshot {
  readonly path: string;
  readonly rootId: string;
  readonly epoch: number;
  readonly rev: number;
  readonly dirty: boolean;
  /** A large document's outline sent ahead of its text: every body is empty until the whole snapshot follows. */
  readonly outlineOnly?: boolean;
  readonly nodes: readonly DocNode[];
  readonly edges: readonly Edge[];
}

/** A part of an outline's bodies, in the order of its nodes; `next` is where the following part starts. */
export interface BodiesPart {
  readonly bodies: readonly string[];
  readonly next: number | null;
}

/**
 * What an editing command answers when the page named the revision it holds
 * (`base`): the nodes whose JSON changed, the ids removed, whether any
 * children list changed, and the whole edge list of each source in `edgeFrom`.
 */
export interface ChangeSet {
  readonly path: string;
  readonly rootId: string;
  readonly epoch: number;
  readonly rev: number;
  readonly dirty: boolean;
  readonly base: number;
  readonly nodes: readonly DocNode[];
  readonly removed: readonly string[];
  readonly structure: boolean;
  readonly edgeFrom: readonly string[];
  readonly edges: readonly Edge[];
}

/** An editing command's answer: a change set when the back end could, else the whole snapshot. */
export type SnapshotAnswer = Snapshot | ChangeSet;

/** One structural operation, tagged by `kind`; its other keys depend on the kind. */
export interface Verb {
  readonly kind: string;
  readonly [key: string]: unknown;
}

export interface VerbResult {
  readonly snapshot: SnapshotAnswer;
  readonly focus: string;
}

export interface BodyResult {
  readonly structureChanged: boolean;
  readonly newIds: readonly string[];
  readonly snapshot?: SnapshotAnswer;
}

export interface MapRange {
  readonly start: number;
  readonly end: number;
  readonly node: string;
}

export interface Compiled {
  readonly text: string;
  readonly ranges: readonly MapRange[];
}

export interface UpdateInfo {
  readonly current: string;
  readonly latest: string;
  readonly newer: boolean;
  readonly url: string;
  /** Whether this copy can replace itself; when not, why and which folder. */
  readonly installable: boolean;
  readonly blocked: "" | "build" | "copy" | "package" | "folder";
  readonly folder: string;
}

export interface MaterialFields {
  readonly note?: string;
  readonly title?: string;
  readonly cite?: string;
}

export interface RescueMaterial {
  readonly id: string;
  readonly fields: MaterialFields;
}

export type DiscussionMode = "chat" | "research" | "reverse-outline" | "audit";

/** One row of the materials list: a material, or a discussion with `kind` "discussion". */
export interface MaterialMeta {
  readonly id: string;
  readonly kind: string;
  readonly anchor: string;
  readonly anchorTitle: string;
  readonly updatedAt: string;
  readonly note: string | null;
  readonly title: string;
  readonly detail: string | null;
  readonly url: string | null;
  readonly mode: string | null;
  readonly live: boolean | null;
  readonly turns: number | null;
  readonly mime: string | null;
  readonly bytes: number | null;
  readonly blobPath: string | null;
}

/** A stored material as `material_get` answers it (stored keys, snake case). */
export interface MaterialFile {
  readonly id: string;
  readonly anchor: string;
  readonly anchor_title: string;
  readonly kind: string;
  readonly note?: string;
  readonly created_at: string;
  readonly updated_at: string;
  readonly url?: string;
  readonly title?: string;
  readonly excerpt?: string;
  readonly text?: string;
  readonly cite?: string;
  readonly blob?: string;
  readonly filename?: string;
  readonly mime?: string;
  readonly bytes?: number;
}

/** The request that creates a link or quote material. */
export interface CollectInput {
  readonly kind: "link" | "quote";
  readonly anchor: string;
  readonly note?: string;
  readonly url?: string;
  readonly title?: string;
  readonly excerpt?: string;
  readonly text?: string;
  readonly cite?: string;
}

export interface Turn {
  readonly role: "user" | "assistant";
  readonly text: string;
  readonly ts: string;
}

export interface SourceRef {
  readonly title?: string;
  readonly url: string;
}

/** A stored discussion as `discussion_get` answers it (stored keys, snake case). */
export interface DiscussionFile {
  readonly id: string;
  readonly anchor: string;
  readonly anchor_title: string;
  readonly mode: string;
  readonly state: string;
  readonly engine: string;
  readonly session_id: string | null;
  readonly created_at: string;
  readonly updated_at: string;
  readonly closed_at: string | null;
  readonly turns: readonly Turn[];
  readonly summary: string | null;
  readonly sources: readonly SourceRef[];
}

/** A discussion's list entry, as the discussion commands answer it. */
export interface DiscussionMeta {
  readonly id: string;
  readonly anchor: string;
  readonly anchorTitle: string;
  readonly mode: string;
  readonly state: string;
  readonly updatedAt: string;
  readonly turns: number;
  readonly summary: string | null;
  readonly sources: readonly SourceRef[];
  readonly live: boolean;
}

export type JournalEvent = Readonly<Record<string, unknown>>;

/** What a discussion's process reports, and its closing. */
/** Why an answer failed: the claude program's two, and a model service's by kind. */
export type FailureReason =
  | "not-logged-in" | "failed" | "provider-key" | "provider-busy" | "provider-down" | "provider-timeout"
  | "provider-dropped" | "provider-unreachable" | "provider-failed";

/** The assistant settings as the back end keeps them (assistant.json); the key is never among them. */
export interface AssistantSettings {
  readonly provider: "claude" | "openai";
  readonly base_url: string;
  readonly models: Partial<Record<"chat" | "research" | "reverse-outline" | "audit", string>>;
  readonly api_key_env?: string;
  readonly api_key_file?: string;
  readonly timeout_seconds?: number;
}
/** The settings, and whether their key is found ("found", "none", or why it cannot be read). */
export interface AssistantState {
  readonly settings: AssistantSettings;
  readonly key: string;
}

export type DiscussionEvent = { readonly id: string } & (
  | { readonly kind: "init"; readonly sessionId?: string }
  | { readonly kind: "thinking"; readonly tokens?: number }
  | { readonly kind: "delta"; readonly text: string }
  | { readonly kind: "tool"; readonly name?: string; readonly hint?: string }
  | {
      readonly kind: "turn"; readonly text: string; readonly isError: boolean;
      /** On a failure: why, and whether it was the closing reply. */
      readonly reason?: FailureReason; readonly closing?: boolean;
    }
  | { readonly kind: "exit"; readonly code: number | null; readonly stderr: string }
  | { readonly kind: "closed"; readonly state: string; readonly unrecorded: string | null }
);

/** One match of `doc_search`: offsets in UTF-16 units of the field, the mark within the snippet likewise. */
export interface SearchMatch {
  readonly node: string;
  readonly field: "body" | "title";
  readonly from: number;
  readonly to: number;
  readonly snippet: string;
  readonly markFrom: number;
  readonly markTo: number;
}

/** At most 1,000 matches in document order; `total` counts them all. */
export interface SearchAnswer {
  readonly total: number;
  readonly matches: readonly SearchMatch[];
}

/** Characters inserted into bodies by source ("typed-self", "pasted-ai", …), per day and in all. */
export interface ProvenanceAnswer {
  readonly total: number;
  /** Journal lines that could not be read. */
  readonly skipped: number;
  readonly bySource: Readonly<Record<string, number>>;
  readonly byDay: readonly { readonly date: string; readonly total: number; readonly bySource: Readonly<Record<string, number>> }[];
}

/** The targets kept beside the document, and the main line's count at the day's first open. */
export interface TargetsAnswer {
  readonly document: number | null;
  readonly sections: Readonly<Record<string, number>>;
  readonly today: { readonly date: string; readonly start: number };
}

/** One saved version of a section (`node_history`): `at` in ms since 1970, `chars` in code points of the body. */
export interface HistoryVersion {
  at: number;
  digest: string;
  chars: number;
  title: string;
  name: string | null;
}
