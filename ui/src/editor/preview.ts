// A section as it will read, outside write mode: the editor's own display
// layer (tables, lists, quotes, emphasis, fences, diagrams, pictures) over a
// read-only CodeMirror view, which draws only what is in view however long
// the body. Nothing is being edited there, so every construct is drawn.
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { displayExtensions, nodeMapChanged, type DisplayHost } from "./display";
import { drawAll } from "./display/touch";
import { parseNodeAddress } from "./text/links";
import { addressAt } from "./clicks";

export interface PreviewHost extends DisplayHost {
  /** A click in the text: write in this section at that offset. */
  write(pos: number): void;
  /** A click on a link to another section. */
  openNode(id: string): void;
}

export class BodyPreview {
  readonly view: EditorView;
  private readonly extensions: Extension;
  private text: string;
  private readonly stopPictures: () => void;

  /** label: what a screen reader calls the view (read again on every update, so it follows the language and the section). */
  constructor(host: PreviewHost, text: string, label: () => string) {
    this.extensions = [
      EditorState.readOnly.of(true),
      EditorView.editable.of(false),
      EditorView.contentAttributes.of(() => ({ "aria-label": label(), "aria-readonly": "true" })),
      EditorView.lineWrapping,
      drawAll.of(true),
      displayExtensions(host),
      EditorView.domEventHandlers({
        mousedown: (e, view) => {
          if (e.button !== 0) return false;
          e.preventDefault();
          const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
          if (pos === null) return true;
          const address = addressAt(view, pos);
          const target = address === null ? null : parseNodeAddress(address);
          if (target) host.openNode(target.id);
          else host.write(pos);
          return true;
        },
      }),
      // Tables, diagrams and cards take their own clicks and answer with a cursor position.
      EditorView.updateListener.of((u) => {
        if (u.selectionSet && !u.docChanged) host.write(u.state.selection.main.head);
      }),
    ];
    this.text = text;
    this.view = new EditorView({ state: this.state(text) });
    this.stopPictures = host.onPicturesChanged?.(() => this.view.dispatch({ effects: nodeMapChanged.of(null) })) ?? (() => {});
  }

  /** Shows another text, or redraws links and cards when only the other sections changed. */
  show(text: string): void {
    if (text === this.text) {
      this.view.dispatch({ effects: nodeMapChanged.of(null) });
      return;
    }
    this.text = text;
    this.view.setState(this.state(text));
  }

  destroy(): void {
    this.stopPictures();
    this.view.destroy();
  }

  private state(text: string): EditorState {
    return EditorState.create({ doc: text, extensions: this.extensions });
  }
}
