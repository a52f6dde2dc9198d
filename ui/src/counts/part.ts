// The open document's targets as components reach them.
import { part } from "../state/part";
import type { Targets } from "./targets";

export const targetsPart = part<Targets>("the targets");
export const useTargets = targetsPart.use;
