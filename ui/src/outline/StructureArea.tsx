import "./outline.css";
import type { ReactNode } from "react";
import type { DocNode } from "../bridge/types";
import { useView } from "../frame/hooks";
import { ColumnsView } from "./ColumnsView";
import { OutlineView } from "./OutlineView";

/** The tree in structure mode: the outline, or the three columns; `body` draws a section's text where the columns show it. */
export function StructureArea({ body }: { body: (node: DocNode) => ReactNode }) {
  const { structView } = useView();
  return structView === "columns" ? <ColumnsView body={body} /> : <OutlineView />;
}
