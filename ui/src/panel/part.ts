// The side panel and the collect overlay's driver as components reach them.
import { part } from "../state/part";
import type { Collector } from "./collecting";
import type { SidePanel } from "./panel";

export const panelPart = part<SidePanel>("the side panel");
export const usePanel = panelPart.use;
export const collectorPart = part<Collector>("the collector");
export const useCollector = collectorPart.use;
