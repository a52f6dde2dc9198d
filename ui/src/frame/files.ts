// The page's own file chooser, for browser mode where the shell has no file
// dialogs: it walks folders through `shell_list_dir`, opens a Markdown file,
// or names a new one in the folder it shows. Nothing here draws.
import type { DirListing } from "../bridge/commands";
import type { Invoke } from "../doc/ports";
import { t, tError } from "../i18n/active";
import type { ChooserOption } from "./chooser";
import { pathForNew } from "./replace";
import type { Overlay, OverlayBody } from "./view";

export type FilePurpose = "open" | "new";

const UP = "up";
const NEW_HERE = "new";
const DIR = "d:";
const FILE = "f:";
const BLOCKED = "x:";

/**
 * The chooser's rows for one folder: "up" when there is a parent, "new file
 * here" when naming a new file, the folders (sidecar folders left out), and
 * (when opening) the files.
 */
export function fileOptions(listing: DirListing, purpose: FilePurpose): ChooserOption[] {
  const out: ChooserOption[] = [];
  if (purpose === "new") out.push({ id: NEW_HERE, label: t("files.newHere") });
  if (listing.parent !== null) out.push({ id: UP, label: t("files.up"), hotkey: "Backspace" });
  for (const e of listing.entries) {
    // A document's sidecar folder is the system's own: nobody opens or creates documents in it.
    if (e.dir && e.name.endsWith(".vx")) continue;
    // Shown with the reason, and picking it does nothing.
    if (e.notOpenable !== undefined) {
      if (e.dir || purpose === "open") out.push({ id: BLOCKED + e.path, label: t("files.notOpenable", { name: e.name }) });
      continue;
    }
    if (e.dir) out.push({ id: DIR + e.path, label: `${e.name}/` });
    else if (purpose === "open") out.push({ id: FILE + e.path, label: e.name });
  }
  return out;
}

/**
 * The row lit when a folder is shown: the folder we came up from, else the
 * first file when opening, else the first folder, else the first row.
 */
export function defaultRow(options: readonly ChooserOption[], purpose: FilePurpose, cameFrom?: string): number {
  const from = cameFrom === undefined ? -1 : options.findIndex((o) => o.id === DIR + cameFrom);
  if (from >= 0) return from;
  if (purpose === "new") return 0;
  const file = options.findIndex((o) => o.id.startsWith(FILE));
  if (file >= 0) return file;
  const dir = options.findIndex((o) => o.id.startsWith(DIR));
  return dir >= 0 ? dir : 0;
}

/** A new file's path from the folder and the typed name; null when the name is not a plain file name. */
export function newFilePath(folder: string, name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "" || trimmed === "." || trimmed === ".." || trimmed.includes("/")) return null;
  return folder.endsWith("/") ? folder + trimmed : `${folder}/${trimmed}`;
}

/** The folder holding a file, for starting the chooser beside the last document. */
export function folderOf(path: string): string | undefined {
  const cut = path.lastIndexOf("/");
  return cut > 0 ? path.slice(0, cut) : cut === 0 ? "/" : undefined;
}

/** What the chooser needs from the shell. */
export interface FilesHost {
  readonly invoke: Invoke;
  overlay(): Overlay | null;
  openOverlay(o: OverlayBody): void;
  closeOverlay(): void;
  notice(text: string, ms?: number): void;
  /** The folder of the open or last document, where the chooser starts when it has not been used yet. */
  nearFolder(): string | undefined;
  chosen(purpose: FilePurpose, path: string): void;
}

export class FileChooser {
  /** The folder shown last, so the next chooser starts where the writer left off. */
  private lastFolder: string | undefined;
  /** Bumped per listing and on leaving, so a late answer for a folder the writer left is dropped. */
  private generation = 0;

  constructor(private readonly host: FilesHost) {}

  async open(purpose: FilePurpose): Promise<void> {
    const start = this.lastFolder ?? this.host.nearFolder();
    if (await this.show(purpose, start, true)) return;
    // The remembered folder may be gone: the home folder always answers.
    if (start !== undefined) await this.show(purpose, undefined, true);
  }

  /** Lists a folder and shows it; false when it cannot be listed. */
  private async show(purpose: FilePurpose, folder: string | undefined, first: boolean, cameFrom?: string): Promise<boolean> {
    const generation = ++this.generation;
    let listing: DirListing;
    try {
      listing = await this.host.invoke("shell_list_dir", folder === undefined ? {} : { path: folder });
    } catch (err) {
      if (generation === this.generation) this.host.notice(t("files.listFailed", { err: tError(err) }), 8000);
      return false;
    }
    // Walking on replaces only our own chooser, never one that took its place.
    if (generation !== this.generation || (!first && this.host.overlay()?.kind !== "files")) return true;
    this.lastFolder = listing.path;
    const options = fileOptions(listing, purpose);
    this.host.openOverlay({
      kind: "files",
      title: purpose === "open" ? t("start.open") : t("start.new"),
      detail: listing.path,
      empty: options.length === 0 ? t("files.empty") : undefined,
      hint: t(purpose === "open" ? "files.hintOpen" : "files.hintNew"),
      options,
      highlighted: defaultRow(options, purpose, cameFrom),
      disabled: false,
      onPick: (id) => this.pick(purpose, listing, id),
      onCancel: () => this.leave(),
    });
    return true;
  }

  private leave(): void {
    this.generation++;
    this.host.closeOverlay();
  }

  private pick(purpose: FilePurpose, listing: DirListing, id: string): void {
    if (id === UP) {
      if (listing.parent !== null) void this.show(purpose, listing.parent, false, listing.path);
    } else if (id.startsWith(DIR)) {
      void this.show(purpose, id.slice(DIR.length), false);
    } else if (id.startsWith(FILE)) {
      this.finish(purpose, id.slice(FILE.length));
    } else if (id === NEW_HERE) {
      this.askName(listing.path);
    }
  }

  private askName(folder: string): void {
    this.generation++;
    this.host.openOverlay({
      kind: "prompt",
      title: t("files.nameTitle", { folder }),
      value: t("new.defaultName"),
      allowEmpty: false,
      busy: false,
      onConfirm: async (name) => {
        const typed = newFilePath(folder, name);
        if (typed === null) {
          this.host.notice(t("files.badName"), 6000);
          return false;
        }
        // An existing file is replaced only on the writer's word; kept, nothing happens.
        const path = await pathForNew(this.host, typed);
        if (path === null) return false;
        this.finish("new", path);
        return true;
      },
    });
  }

  /** The chooser closes before the switch, which refuses to run under an overlay holding text. */
  private finish(purpose: FilePurpose, path: string): void {
    this.leave();
    this.host.chosen(purpose, path);
  }
}
