// How components reach a part the composition root made: each area names its
// part here once, the app provides every one, and a component reads its own.
import { createContext, useContext, type Context } from "react";

export interface Part<T> {
  readonly Context: Context<T | undefined>;
  use(): T;
}

export function part<T>(name: string): Part<T> {
  const Context = createContext<T | undefined>(undefined);
  return {
    Context,
    use(): T {
      const value = useContext(Context);
      if (value === undefined) throw new Error(`${name} is missing from the component tree`);
      return value;
    },
  };
}
