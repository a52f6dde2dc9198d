import "./outline.css";
import { useView } from "../frame/hooks";
import { ColumnsView } from "./ColumnsView";
import { OutlineView } from "./OutlineView";

/** The tree in structure mode: the outline, or the three columns. */
export function StructureArea() {
  const { structView } = useView();
  return structView === "columns" ? <ColumnsView /> : <OutlineView />;
}
