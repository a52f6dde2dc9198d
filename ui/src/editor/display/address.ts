// Where an image's picture comes from: web and inline addresses load as
// written; anything else is a file path, absolute or relative to the
// document's folder, handed to the shell as a local file.

export type ImageSource =
  | { readonly kind: "url"; readonly url: string }
  | { readonly kind: "file"; readonly path: string };

const AS_IS = /^(?:https?|data|asset):/i;

/** The source of an image address, or null when a relative path has no folder to rest on. */
export function resolveImage(address: string, docFolder: string | null): ImageSource | null {
  const a = unbracket(address.trim());
  if (a === "") return null;
  if (AS_IS.test(a)) return { kind: "url", url: a };
  const decoded = decode(a);
  if (decoded.startsWith("/")) return { kind: "file", path: normalize(decoded) };
  if (docFolder === null) return null;
  return { kind: "file", path: normalize(`${docFolder}/${decoded}`) };
}

function unbracket(a: string): string {
  return a.startsWith("<") && a.endsWith(">") ? a.slice(1, -1) : a;
}

function decode(a: string): string {
  try {
    return decodeURIComponent(a);
  } catch {
    return a; // a stray "%" is part of the file name
  }
}

/** Collapses ".", ".." and repeated slashes of an absolute path; ".." stops at the root. */
export function normalize(path: string): string {
  const out: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") out.pop();
    else out.push(part);
  }
  return `/${out.join("/")}`;
}
