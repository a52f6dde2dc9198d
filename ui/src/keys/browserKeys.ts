// A browser keeps some keys for itself (a new window, a new tab, closing the
// tab) and never hands them to the page. In browser mode the commands on
// those keys take Alt instead, and every hint shows the key that works here;
// the window keeps its own keys, with New, Open and Close in its File menu.

/** The window's key → the one browser mode binds and shows instead. */
export const BROWSER_KEYS: Readonly<Record<string, string>> = {
  "Ctrl+N": "Alt+N",
  "Ctrl+O": "Alt+O",
  "Ctrl+W": "Alt+W",
  "Ctrl+Shift+W": "Alt+Shift+W",
};

/** A key hint (or a text holding key names between blanks) as it must be pressed here. */
export function keyHint(text: string, browser: boolean): string {
  if (!browser) return text;
  return text
    .split(/(\s+)/)
    .map((part) => BROWSER_KEYS[part] ?? part)
    .join("");
}

/** The window is the only shell with native file dialogs; everywhere else the browser's keys apply. */
export function browserKeys(platform: { readonly nativeDialogs: boolean }): boolean {
  return !platform.nativeDialogs;
}
