// The parts a view needs to open a section and write into it: the frame, the
// outline and the writing pane (none where there is no page to draw it).
import type { Shell } from "../frame/controller";
import type { Outline } from "../outline/outline";
import type { Writer } from "./writer";

export interface Writing {
  readonly shell: Shell;
  readonly outline: Outline;
  readonly writer: Writer | null;
}
