import { describe, expect, it } from "vitest";
import { CommandTable } from "./table";

describe("the command table", () => {
  it("refuses a second handler for one command", () => {
    const table = new CommandTable(() => {});
    table.register({ zen: () => {} });
    expect(() => table.register({ zen: () => {} })).toThrow("command zen is registered twice");
  });
});
