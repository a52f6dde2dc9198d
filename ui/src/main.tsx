import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { boot } from "./app/boot";
import { ShellContext } from "./frame/hooks";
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
