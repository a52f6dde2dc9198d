import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { boot } from "./shell/boot";
import { ShellContext } from "./shell/hooks";
import { mountEditorStyles } from "./editor/display";

// Before any editor exists: its styles need the page's nonce.
mountEditorStyles();

void boot().then((shell) => {
  const root = document.getElementById("root");
  if (root) {
    createRoot(root).render(
      <StrictMode>
        <ShellContext.Provider value={shell}>
          <App />
        </ShellContext.Provider>
      </StrictMode>,
    );
  }
});
