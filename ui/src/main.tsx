import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { boot } from "./app/boot";
import { PartsProvider } from "./app/Parts";
import { mountEditorStyles } from "./editor/display";

// Before any editor exists: its styles need the page's nonce.
mountEditorStyles();

void boot().then((parts) => {
  const root = document.getElementById("root");
  if (root) {
    createRoot(root).render(
      <StrictMode>
        <PartsProvider parts={parts}>
          <App />
        </PartsProvider>
      </StrictMode>,
    );
  }
});
