import { SEAL_GLYPH } from "../i18n/brand";

/** The red seal of the brand mark. */
export function Seal() {
  return <span className="seal" aria-hidden="true">{SEAL_GLYPH}</span>;
}
