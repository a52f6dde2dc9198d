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
  readonly nodes: readonly DocNode[];
  readonly edges: readonly Edge[];
}

/** One structural operation, tagged by `kind`; its other keys depend on the kind. */
export interface Verb {
  readonly kind: string;
  readonly [key: string]: unknown;
}

export interface VerbResult {
  readonly snapshot: Snapshot;
  readonly focus: string;
}

export interface BodyResult {
  readonly structureChanged: boolean;
  readonly newIds: readonly string[];
  readonly snapshot?: Snapshot;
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

/** Records owned by later front-end areas; kept open here until those areas land. */
export type MaterialMeta = { readonly id: string; readonly anchor: string } & Readonly<Record<string, unknown>>;
export type DiscussionMeta = MaterialMeta;
export type JournalEvent = Readonly<Record<string, unknown>>;
