import { useEffect, useRef } from "react";
import type { EditorView } from "@codemirror/view";
import { BodyPreview } from "../editor/preview";
import { useWriter } from "../editor/part";

/** Markdown drawn read-only, as the editor draws it; plain text where there is no editor (tests). */
export function Markdown({ text, label, onView }: { text: string; label: string; onView?: (view: EditorView | null) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const preview = useRef<BodyPreview | null>(null);
  const writer = useWriter();
  const named = useRef(label);
  named.current = label;

  useEffect(() => {
    const el = box.current;
    if (!el || !writer) return;
    const p = new BodyPreview({ ...writer.displayHost(), write: () => {}, openNode: () => {} }, "", () => named.current);
    el.appendChild(p.view.dom);
    preview.current = p;
    onView?.(p.view);
    return () => {
      onView?.(null);
      p.destroy();
      preview.current = null;
    };
    // The text reaches the living view below.
  }, [writer]);

  useEffect(() => {
    preview.current?.show(text);
  }, [text, writer]);

  if (!writer) return <div className="md plain">{text}</div>;
  return <div ref={box} className="md prose" />;
}
