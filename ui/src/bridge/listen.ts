// The shape of a subscription to one of the back end's events, as every part that follows one takes it.
import type { EventName, Events } from "./commands";

export type Listen = <E extends EventName>(event: E, handler: (payload: Events[E]) => void) => () => void;
