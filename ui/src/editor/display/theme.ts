// The look of the writing surface: a centred column of serif prose on the
// paper colour, quiet marks, and widgets that sit on the page like print.
import { EditorView } from "@codemirror/view";

const block = { padding: "0.5em 0 0.9em" };

export const displayTheme = EditorView.theme({
  "&": { backgroundColor: "var(--paper)", color: "var(--ink)" },
  ".cm-scroller": { fontFamily: "var(--f-body)", lineHeight: "1.85" },
  ".cm-content": {
    maxWidth: "42em",
    margin: "0 auto",
    padding: "12px 24px 40vh",
    fontSize: "17px",
    letterSpacing: "0.02em",
    caretColor: "var(--ink)",
    lineBreak: "strict",
    overflowWrap: "anywhere",
  },
  ".cm-line": { padding: "0" },
  // The caret shows where the writer is; a ring around the whole page of prose is noise.
  "&.cm-focused": { outline: "none" },
  ".cm-content:focus-visible": { boxShadow: "none" },
  ".cm-cursor": { borderLeftColor: "var(--ink)", borderLeftWidth: "1.5px" },

  // Headings: size by level, weight and air above; the "#" marks are hidden away from the cursor.
  ".cm-md-h1, .cm-md-h2, .cm-md-h3, .cm-md-h4": { fontWeight: "600", lineHeight: "1.5", letterSpacing: "0.01em" },
  ".cm-md-h1": { fontSize: "1.6em", paddingTop: "0.7em", paddingBottom: "0.15em" },
  ".cm-md-h2": { fontSize: "1.35em", paddingTop: "0.6em", paddingBottom: "0.1em" },
  ".cm-md-h3": { fontSize: "1.17em", paddingTop: "0.5em" },
  ".cm-md-h4": { fontSize: "1.04em", paddingTop: "0.4em" },
  ".cm-md-mark, .cm-md-fence, .cm-md-listmark": { color: "var(--faint)" },

  // Quotes: a left rule, the ritual face, the source set to the right.
  ".cm-md-quote": {
    borderLeft: "3px solid var(--line)",
    paddingLeft: "1.1em",
    color: "#4a463e",
    fontFamily: "var(--f-ritual)",
  },
  ".cm-md-quote-first": { paddingTop: "0.25em" },
  ".cm-md-quote-last": { paddingBottom: "0.25em" },
  ".cm-md-quote-attr": { textAlign: "right", color: "var(--dim)", fontSize: "0.94em" },

  // The CJK faces draw "•" as a speck; a Latin face gives it body.
  ".cm-md-bullet": { color: "var(--dim)", fontFamily: 'Georgia, "DejaVu Serif", serif', fontSize: "1.05em" },
  ".cm-md-hr": {
    display: "inline-block",
    width: "100%",
    verticalAlign: "middle",
    borderTop: "1px solid var(--line)",
  },

  ".cm-md-strong": { fontWeight: "700" },
  ".cm-md-em": { fontStyle: "italic", fontFamily: "var(--f-ritual)" },
  ".cm-md-strike": { textDecoration: "line-through", textDecorationColor: "var(--faint)", color: "var(--dim)" },
  ".cm-md-code": {
    fontFamily: "var(--f-mono)",
    fontSize: "0.86em",
    backgroundColor: "var(--paper-2)",
    borderRadius: "4px",
    padding: "0.1em 0.3em",
  },
  ".cm-md-link, .cm-md-image-alt": {
    color: "var(--vim-blue)",
    textDecoration: "underline",
    textDecorationColor: "#4a668c55",
    textUnderlineOffset: "0.22em",
  },
  ".cm-md-url": { color: "var(--faint)", fontSize: "0.9em", wordBreak: "break-all" },

  // Fenced and indented code: a quiet slab in the mono face.
  ".cm-md-codeblock": {
    fontFamily: "var(--f-mono)",
    fontSize: "0.84em",
    lineHeight: "1.6",
    letterSpacing: "0",
    backgroundColor: "var(--paper-2)",
    padding: "0 1em",
  },
  ".cm-md-codeblock-first": { paddingTop: "0.45em", borderRadius: "6px 6px 0 0" },
  ".cm-md-codeblock-last": { paddingBottom: "0.45em", borderRadius: "0 0 6px 6px" },
  ".cm-md-codeblock-first.cm-md-codeblock-last": { borderRadius: "6px" },
  ".cm-md-tablesrc": { fontFamily: "var(--f-mono)", fontSize: "0.86em", letterSpacing: "0" },

  // Links between nodes, by kind.
  ".cm-vx-link": { textDecoration: "none", borderBottom: "1px solid", paddingBottom: "1px" },
  ".cm-vx-link-ref": { color: "var(--vim-blue)", borderBottomColor: "#4a668c66" },
  ".cm-vx-link-sup": { color: "#3f6a3a", borderBottomColor: "#3f6a3a80" },
  ".cm-vx-link-but": { color: "var(--seal)", borderBottomColor: "#bf463680", borderBottomStyle: "dashed" },
  ".cm-vx-link-embed": { color: "var(--accent)", borderBottomColor: "var(--line)" },
  ".cm-vx-link-dangling": { color: "var(--faint)", borderBottomStyle: "dotted", borderBottomColor: "var(--faint)" },

  ".cm-vx-card": block,
  ".cm-vx-card-inner": {
    border: "1px solid var(--line)",
    borderLeft: "3px solid var(--vim-blue)",
    borderRadius: "6px",
    backgroundColor: "#fffdf8",
    padding: "0.7em 1.1em 0.8em",
    boxShadow: "0 1px 2px rgba(60, 50, 30, 0.05)",
  },
  ".cm-vx-card-title": { fontWeight: "600", fontSize: "0.95em", marginBottom: "0.25em" },
  ".cm-vx-card-body": {
    color: "var(--dim)",
    fontSize: "0.9em",
    lineHeight: "1.75",
    whiteSpace: "pre-wrap",
    display: "-webkit-box",
    WebkitLineClamp: "6",
    WebkitBoxOrient: "vertical",
    overflow: "hidden",
  },
  ".cm-vx-card-dangling .cm-vx-card-inner": { borderLeftColor: "var(--faint)", color: "var(--faint)" },

  ".cm-md-image": { ...block, textAlign: "center" },
  ".cm-md-image img": { maxWidth: "100%", maxHeight: "70vh", borderRadius: "4px" },
  ".cm-md-image-broken": { color: "var(--faint)", fontSize: "0.9em", fontStyle: "italic" },
  ".cm-web-blocked": {
    display: "inline-flex",
    alignItems: "center",
    gap: "0.8em",
    padding: "0.35em 0.8em",
    border: "1px dashed var(--line)",
    borderRadius: "6px",
    color: "var(--dim)",
    fontSize: "0.85em",
  },
  ".cm-web-allow": {
    font: "inherit",
    color: "var(--ink)",
    background: "var(--paper-2)",
    border: "1px solid var(--line)",
    borderRadius: "4px",
    padding: "0.15em 0.6em",
    cursor: "pointer",
  },
  ".cm-diagram .cm-web-blocked": { marginTop: "0.5em" },

  ".cm-md-table": { ...block, overflowX: "auto", cursor: "text" },
  ".cm-md-table table": {
    borderCollapse: "collapse",
    margin: "0 auto",
    fontSize: "0.92em",
    lineHeight: "1.6",
    minWidth: "60%",
  },
  ".cm-md-table th": { fontWeight: "600", borderBottom: "1.5px solid var(--dim)", textAlign: "left" },
  ".cm-md-table th, .cm-md-table td": { padding: "0.35em 0.9em", verticalAlign: "top" },
  ".cm-md-table td": { borderBottom: "1px solid var(--line)" },
  ".cm-md-table tbody tr:last-child td": { borderBottom: "1.5px solid var(--dim)" },
  ".cm-md-table code": { fontFamily: "var(--f-mono)", fontSize: "0.9em", backgroundColor: "var(--paper-2)", padding: "0 0.25em", borderRadius: "3px" },

  ".cm-diagram": { ...block, textAlign: "center", cursor: "text" },
  ".cm-diagram svg": { maxWidth: "100%", height: "auto", maxHeight: "640px" },
  ".cm-diagram-pending": { minHeight: "4em", color: "var(--faint)" },
  ".cm-diagram-error": { textAlign: "left" },
  ".cm-diagram-message": {
    fontFamily: "var(--f-mono)",
    fontSize: "0.8em",
    lineHeight: "1.6",
    color: "var(--bad)",
    whiteSpace: "pre-wrap",
    backgroundColor: "#f6eeea",
    borderLeft: "3px solid #c9a39b",
    borderRadius: "4px",
    padding: "0.6em 0.9em",
  },

  // Footnotes: small raised labels; a short rule opens each group of definitions.
  ".cm-fn-keep": { whiteSpace: "nowrap" },
  ".cm-fn-ref": { color: "var(--vim-blue)", fontSize: "0.72em", verticalAlign: "super", lineHeight: "0", fontFamily: "var(--f-ui)" },
  ".cm-fn-label": { color: "var(--vim-blue)", fontWeight: "600", fontFamily: "var(--f-ui)", fontSize: "0.85em" },
  ".cm-fn-def": { fontSize: "0.9em", color: "var(--dim)" },
  ".cm-fn-group": {
    paddingTop: "0.9em",
    background: "linear-gradient(var(--line), var(--line)) no-repeat left 0.4em / 6em 1px",
  },

  ".cm-tk": {
    backgroundColor: "#f5e6bd",
    color: "#6b4a12",
    borderRadius: "3px",
    padding: "0.05em 0.15em",
    boxDecorationBreak: "clone",
  },

  ".cm-focus-dim": { opacity: "0.3", transition: "opacity 160ms ease" },
  "&.cm-focus-on .cm-md-table, &.cm-focus-on .cm-diagram, &.cm-focus-on .cm-md-image, &.cm-focus-on .cm-vx-card": { opacity: "0.3" },
});
