// The writing pane's commands, registered in the page's command table. Where
// there is no page to draw the pane (unit tests) they do nothing.
import type { CommandTable } from "../commands/table";
import { extract, insertLink, type LinkKind } from "./actions";
import { toggle } from "./keys";
import type { Writer } from "./writer";

export function registerEditorCommands(commands: CommandTable, writer: Writer | null): void {
  const link = (kind: LinkKind) => (target?: string) => {
    if (writer && target !== undefined) insertLink(writer, kind, target);
  };
  commands.register({
    extract: () => {
      if (writer) extract(writer);
    },
    strike: () => {
      if (writer) toggle("~~")(writer.editor.view);
    },
    "link-ref": link("link-ref"),
    "link-sup": link("link-sup"),
    "link-but": link("link-but"),
    embed: link("embed"),
    focus: () => writer?.cycleFocus(),
    raw: () => writer?.toggleRaw(),
    "web-pictures": () => writer?.toggleWebPictures(),
  });
}
