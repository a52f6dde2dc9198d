// How components reach the one shell instance and redraw when it changes.
import { createContext, useContext } from "react";
import { activeLang, onLangChange } from "../i18n/active";
import type { Shell } from "./controller";
import { useStore, useSubscribed } from "../state/store";

export const ShellContext = createContext<Shell | null>(null);

export function useShell(): Shell {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error("the shell is missing from the component tree");
  return shell;
}

/** Redraws on a language change; components call t() after it. */
export function useLang() {
  return useSubscribed({ subscribe: onLangChange }, activeLang);
}

export function useView() {
  return useStore(useShell().view);
}

/** The document session; redraws on install, focus and save-state changes. */
export function useSession() {
  const shell = useShell();
  useSubscribed(shell.session, () => `${shell.session.index?.snapshot.rev ?? 0}:${shell.session.focus}:${shell.session.saveState}:${shell.session.link}`);
  return shell.session;
}
