import "./proof.css";
import { useEffect, useRef } from "react";
import { t } from "../i18n/active";
import { useShell } from "../frame/hooks";
import { usePalette } from "../palette/part";
import { useLang, useView } from "../frame/hooks";
import { useStore } from "../state/store";
import type { Item } from "./pass";
import { panelKey, type PanelAction } from "./panelKeys";
import { useProofreader } from "./part";
import type { Proofreader } from "./proofreader";

const MAX_BUTTONS = 5;
const FOOTER: readonly [string, Parameters<typeof t>[0]][] = [
  ["j/k", "proof.key.move"],
  ["y", "proof.key.accept"],
  ["1–5", "proof.key.pick"],
  ["d", "proof.key.ignore"],
  ["a", "proof.key.all"],
  ["r", "proof.key.rescan"],
];

/** The proofreading pass in the right-hand pane: its findings, one row each, and its keys. */
export function ProofPanel() {
  useLang();
  const shell = useShell();
  const palette = usePalette();
  const reader = useProofreader();
  const pass = useStore(reader.pass);
  const spell = useStore(reader.spell);
  const refocus = useStore(reader.refocus);
  const view = useView();
  const box = useRef<HTMLElement>(null);

  // Panel focus is the keyboard in the panel.
  useEffect(() => {
    if (view.panelFocus && view.overlay === null) box.current?.focus({ preventScroll: true });
  }, [view.panelFocus, view.overlay, pass?.busy, refocus]);

  useEffect(() => {
    box.current?.querySelector(".proof-row.on")?.scrollIntoView({ block: "nearest" });
  }, [pass?.selected, pass?.items]);

  if (!pass) return null;
  const count = pass.busy ? t("proof.checking") : t("proof.count", { n: pass.items.length });
  const empty = pass.busy ? t("proof.checking") : pass.failed ? t("proof.incomplete") : t("proof.clean");
  return (
    <section
      ref={box}
      className="proof-panel"
      tabIndex={-1}
      aria-label={t("proof.title")}
      onFocus={() => shell.view.get().panelFocus || shell.view.update({ panelFocus: true })}
      onKeyDown={(e) => {
        if (e.nativeEvent.isComposing) return;
        const action = panelKey({ key: e.key, ctrl: e.ctrlKey, alt: e.altKey, meta: e.metaKey });
        if (!action) return;
        e.preventDefault();
        run(reader, action, () => palette.open());
      }}
    >
      <header className="proof-head">
        <h2>{t("proof.title")}</h2>
        <span className="proof-scope">{t(pass.scope === "doc" ? "proof.scope.doc" : "proof.scope.node")}</span>
        <span className="proof-count">{count}</span>
        <button className="proof-close" title={t("common.close")} aria-label={t("common.close")} onClick={() => reader.close()}>
          ✕
        </button>
      </header>
      {spell === false && <p className="proof-spell-off">{t("proof.spellOff")}</p>}
      {pass.items.length === 0 ? (
        <div className={`proof-empty${pass.failed ? " failed" : ""}`}>
          <p>{empty}</p>
          {!pass.busy && <button onClick={() => reader.rescan()}>{t("proof.key.rescan")}</button>}
        </div>
      ) : (
        <>
          {pass.failed && <p className="proof-incomplete">{t("proof.incomplete")}</p>}
          <ol className="proof-list">
            {pass.items.map((item, i) => (
              <Row key={`${item.node.id}:${item.flag.from}:${item.flag.key}`} item={item} on={i === pass.selected} onSelect={() => reader.select(i)} onPick={(k) => reader.accept(i, k)} />
            ))}
          </ol>
        </>
      )}
      <footer className="proof-keys">
        {FOOTER.map(([key, text]) => (
          <span key={key}>
            <kbd>{key}</kbd> {t(text)}
          </span>
        ))}
      </footer>
    </section>
  );
}

function Row({ item, on, onSelect, onPick }: { item: Item; on: boolean; onSelect: () => void; onPick: (pick: number) => void }) {
  const flag = item.flag;
  return (
    <li className={`proof-row${on ? " on" : ""}`} onMouseDown={(e) => e.button === 0 && onSelect()}>
      {item.showTitle && <div className="proof-node">{item.node.title}</div>}
      <div className="proof-fix">
        <span className="proof-wrong">{flag.text}</span>
        <span className="proof-arrow">→</span>
        {flag.suggestions.length === 0 && <span className="proof-nofix">{t("proof.nofix")}</span>}
        {flag.suggestions.slice(0, MAX_BUTTONS).map((s, k) => (
          <button
            key={`${k}:${s}`}
            className={k === 0 ? "primary" : ""}
            title={t("proof.accept.hint", { key: k === 0 ? "y" : String(k + 1) })}
            onMouseDown={(e) => e.stopPropagation()}
            onClick={() => onPick(k)}
          >
            {s}
          </button>
        ))}
      </div>
      {flag.note && <div className="proof-note">{flag.note}</div>}
      <div className="proof-context prose">
        {item.context.before}
        <mark>{flag.text}</mark>
        {item.context.after}
      </div>
    </li>
  );
}

function run(reader: Proofreader, a: PanelAction, openPalette: () => void): void {
  const p = reader.pass.get();
  if (!p) return;
  switch (a.kind) {
    case "close":
      return reader.close();
    case "move":
      return reader.select(p.selected + a.by);
    case "first":
      return reader.select(0);
    case "last":
      return reader.select(p.items.length - 1);
    case "accept":
      return reader.accept(p.selected, a.pick);
    case "ignore":
      void reader.ignore(p.selected);
      return;
    case "all":
      return reader.acceptAll();
    case "rescan":
      return reader.rescan();
    case "palette":
      return openPalette();
  }
}
