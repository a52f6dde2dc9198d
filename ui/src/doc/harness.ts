// A document session wired to fakes: a scripted back end, an editor holding
// plain text and an interface that records what it was asked to show.
import { Text } from "@codemirror/state";
import { vi } from "vitest";
import type { ArgsOf, CommandName } from "../bridge/commands";
import { setActiveLang } from "../i18n/active";
import { conflictHooks } from "./external";
import type { EditorPort, Invoke, UiPort } from "./ports";
import { DocSession } from "./session";
import type { KeptStore } from "./unsent";

type Handler = (args: never) => unknown;

export class FakeEditor implements EditorPort {
  node: string | null = null;
  body = "";
  unsent = false;
  onHeading = false;
  title: string | null = null;
  nodeId = () => this.node;
  text = () => this.body;
  doc = () => Text.of(this.body.split("\n"));
  hasUnsent = () => this.unsent;
  markSent = () => void (this.unsent = false);
  holdsSend = () => this.onHeading;
  replaceText = (body: string) => void (this.body = body);
  closeOpenBlock = () => {};
  titleDraft = () => this.title;
  close = () => void ((this.node = null), (this.title = null));
  type(text: string): void {
    this.body = text;
    this.unsent = true;
  }
}

export function harness(handlers: Partial<Record<CommandName, Handler>>, page: { tab?: string; kept?: KeptStore } = {}) {
  setActiveLang("en");
  const calls: { command: CommandName; args: unknown }[] = [];
  const invoke = (async (command: CommandName, args: ArgsOf<CommandName>) => {
    calls.push({ command, args });
    const h = handlers[command];
    if (!h) return null;
    return (h as (a: unknown) => unknown)(args);
  }) as Invoke;
  const notices: string[] = [];
  const ui: UiPort = {
    notice: (text) => void notices.push(text),
    freeze: vi.fn(),
    settleInput: vi.fn(),
    textOverlayOpen: vi.fn(() => false),
    openConflict: vi.fn(),
    closeConflict: vi.fn(),
    reveal: vi.fn(),
    resetViews: vi.fn(),
    leaveWriteMode: vi.fn(),
    recordRecent: vi.fn(),
    refreshMaterials: vi.fn(),
    bodyLanded: vi.fn(),
    documentMoved: vi.fn(),
  };
  const editor = new FakeEditor();
  const session = new DocSession(invoke, ui, editor, page.tab, page.kept, conflictHooks);
  const called = (command: CommandName) => calls.filter((c) => c.command === command);
  return { session, editor, ui, notices, calls, called, handlers };
}
