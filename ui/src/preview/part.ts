// The compiled preview as components reach it.
import { part } from "../state/part";
import type { CompiledPreview } from "./compiled";

export const compiledPart = part<CompiledPreview>("the compiled preview");
export const useCompiled = compiledPart.use;
