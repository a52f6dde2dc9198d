import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { chooseTransport, installTransport } from "./bridge/bridge";
import { App } from "./shell/App";
import "./shell/tokens.css";

installTransport(chooseTransport());

const root = document.getElementById("root");
if (root) createRoot(root).render(<StrictMode><App /></StrictMode>);
