import { describe, expect, it } from "vitest";
import { dictationSource } from "./paste";

describe("dictationSource", () => {
  it.each([
    ["dictated_self", "dictated-self"],
    ["dictated_other_person", "dictated-other-person"],
    ["already-hyphenated", "already-hyphenated"],
    ["", "dictated-self"],
    [undefined, "dictated-self"],
    [null, "dictated-self"],
  ])("%j → %s", (source, want) => expect(dictationSource(source)).toBe(want));
});
