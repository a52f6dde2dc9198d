// The writing pane's driver as components reach it; null where there is no
// page to draw it (unit tests).
import { useMemo } from "react";
import { useShell } from "../frame/hooks";
import { useOutline } from "../outline/part";
import { part } from "../state/part";
import type { Writer } from "./writer";
import type { Writing } from "./writing";

export const writerPart = part<Writer | null>("the writing pane");
export const useWriter = writerPart.use;

/** The frame, the outline and the writing pane together, for views that open and write sections. */
export function useWriting(): Writing {
  const shell = useShell();
  const outline = useOutline();
  const writer = useWriter();
  return useMemo(() => ({ shell, outline, writer }), [shell, outline, writer]);
}
