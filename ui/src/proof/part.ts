// The proofreader as components reach it.
import { part } from "../state/part";
import type { Proofreader } from "./proofreader";

export const proofreaderPart = part<Proofreader>("the proofreader");
export const useProofreader = proofreaderPart.use;
