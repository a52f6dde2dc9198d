import { memo } from "react";
import type { DocNode } from "../bridge/types";
import { t } from "../i18n/active";
import { useLang } from "../frame/hooks";
import { badgesOf, type AnchorCount } from "./labels";

/** A node's badges, in their fixed order. */
export const Badges = memo(function Badges({ node, marked, anchored }: { node: DocNode; marked: boolean; anchored: AnchorCount }) {
  // Memoised on the node, yet its words follow the language.
  useLang();
  const badges = badgesOf(node, marked, anchored);
  if (badges.length === 0) return null;
  return (
    <span className="badges">
      {badges.map((b) => {
        switch (b.kind) {
          case "aside":
          case "mark":
          case "but":
            return <span key={b.kind} className={`badge ${b.kind}`}>{t(b.text)}</span>;
          case "epi":
            return <span key={b.kind} className="badge epi">{b.text ? t(b.text) : b.raw}</span>;
          case "status":
            return <span key={b.kind} className={`badge status ${b.text.slice(12)}`} title={t(b.tip)}>{t(b.text)}</span>;
          case "materials":
            return <span key={b.kind} className={`badge materials${b.live ? " live" : ""}`}>{b.count}</span>;
        }
      })}
    </span>
  );
});
