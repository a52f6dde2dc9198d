// The title a node shows: its own, or its role's name, or "untitled".
import type { DocNode } from "../bridge/types";
import { t } from "../i18n/active";

export function displayTitle(node: DocNode): string {
  if (node.role === "inbox") return t("node.role.inbox");
  if (node.role === "grave") return t("node.role.grave");
  return node.title.trim() || t("tree.untitled");
}
