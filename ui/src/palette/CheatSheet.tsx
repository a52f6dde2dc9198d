import { t, tDynamic } from "../i18n/active";
import type { TextKey } from "../i18n/zh";
import { browserKeys, keyHint } from "../keys/browserKeys";
import { useLang, useShell } from "../frame/hooks";
import { commandLabel } from "./model";
import { REGISTRY, SECTION_LETTER, SECTIONS, commandSpec, type CommandId } from "../commands/registry";

const KEYS: readonly [string, TextKey][] = [
  ["Ctrl+K  /", "help.palette"],
  ["Alt Alt  Ctrl+Shift+J", "help.capture"],
  ["↑↓←→ · jkhl", "help.treeNav"],
  ["o · i · n", "help.addNodes"],
  ["gg · G", "help.topBottom"],
  ["dd", "help.delete"],
  ["s", "help.search"],
  ["Ctrl+Shift+F", "help.findDoc"],
  ["Ctrl+F", "help.findSection"],
  ["⏎", "help.enterWrite"],
  ["Esc", "help.esc"],
  ["Shift+Esc", "help.leaveWrite"],
  ["Ctrl+W", "help.panelFocus"],
  ["Tab Shift+Tab", "help.indent"],
  ["Ctrl+Z Ctrl+Shift+Z", "help.structUndo"],
  ["Ctrl+Z", "help.textUndo"],
  ["Ctrl+S", "help.save"],
  ["Ctrl+V", "help.paste"],
  ["Ctrl+B Ctrl+I Ctrl+Shift+X", "help.bold"],
  ["Ctrl+Shift+F", "help.viewKeys"],
  ["Ctrl+Shift+P", "help.preview"],
  ["Ctrl+Shift+Enter", "help.zen"],
  ["Ctrl++ Ctrl+− Ctrl+0", "help.zoom"],
  ["Ctrl+.", "help.closeDialog"],
];

const DISCUSS: readonly CommandId[] = ["materials", "discuss", "research", "distill", "reanchor", "delete-material"];

const VIM: readonly [string, TextKey][] = [
  ["hjkl · w b · 0 $", "vim.move"],
  ["gg · G", "vim.doc"],
  ["i · a · o", "vim.insert"],
  ["dd · yy · p", "vim.edit"],
  ["/ · n · N", "vim.search"],
  ["u · Ctrl+R", "vim.undo"],
];

const MD: readonly [string, TextKey, React.ReactNode][] = [
  ["# ##", "md.heading", <b>H</b>],
  ["**…**", "md.bold", <b>…</b>],
  ["*…*", "md.italic", <i>…</i>],
  ["~~…~~", "md.strike", <s>…</s>],
  ["> ", "md.quote", <q>…</q>],
  ["-  1.", "md.list", "• 1."],
  ["`…`", "md.code", <code>…</code>],
  ["```", "md.fence", <code>{"{ }"}</code>],
  ["[…](…)", "md.link", <u>…</u>],
  ["![…](…)", "md.image", "▣"],
  ["| a | b |", "md.table", "▦"],
  ["[^1]", "md.footnote", <sup>1</sup>],
  ["---", "md.hr", "—"],
  ["TK(…)", "md.tk", <mark>TK</mark>],
];

/** Five blocks: verbs by section, keys, discussion, vim basics, Markdown. */
export function CheatSheet() {
  useLang();
  const browser = browserKeys(useShell().platform);
  return (
    // Focusable, so the keyboard can scroll a sheet taller than the window.
    <div className="card cheatsheet" role="dialog" aria-modal="true" aria-label={t("help.title")} tabIndex={0}>
      <h2>{t("help.title")}</h2>
      <div className="blocks">
        <section>
          <h3>{t("help.verbs")}</h3>
          {SECTIONS.map((sec) => (
            <div key={sec}>
              <h4>{tDynamic(`cmd.section.${sec}`)} :{SECTION_LETTER[sec]}</h4>
              {REGISTRY.filter((c) => c.section === sec).map((c) => (
                <Line key={c.id} keys={c.abbr} text={commandLabel(c, false)} />
              ))}
            </div>
          ))}
        </section>
        <section className="wide-keys">
          <h3>{t("help.keys")}</h3>
          {KEYS.map(([keys, text]) => <Line key={text} keys={keyHint(keys, browser)} text={t(text)} />)}
        </section>
        <section>
          <h3>{t("help.discuss")}</h3>
          {DISCUSS.map((id) => <Line key={id} keys={commandSpec(id).abbr} text={commandLabel(commandSpec(id), false)} />)}
          <Line keys="⏎ · Shift+⏎" text={t("help.discussSend")} />
          <Line keys="Ctrl+." text={t("cmd.close-panel")} />
          <p>{t("help.relEpi")}</p>
        </section>
        <section>
          <h3>{t("help.vim")}</h3>
          {VIM.map(([keys, text]) => <Line key={text} keys={keys} text={t(text)} />)}
          <h3>{t("help.md")}</h3>
          {MD.map(([sample, text, look]) => (
            <div className="line" key={text}>
              <kbd>{sample}</kbd>
              <span>{t(text)}</span>
              <span className="look">{look}</span>
            </div>
          ))}
        </section>
      </div>
    </div>
  );
}

/** The chords of a key hint, each its own chip ("Ctrl+Z Ctrl+Shift+Z", "o · i · n"). */
function chords(keys: string): string[] {
  return keys.split(/\s+/).filter((k) => k !== "" && k !== "·");
}

// Chips wrap between chords, never inside one, so a narrow card stays legible.
function Line({ keys, text }: { keys: string; text: string }) {
  return (
    <div className="line">
      <span className="keys">
        {chords(keys).map((k, i) => (
          <kbd key={i}>{k}</kbd>
        ))}
      </span>
      <span>{text}</span>
    </div>
  );
}
