// Hands every part the composition root made to the components that read it.
import type { ReactNode } from "react";
import { commandsPart } from "../commands/part";
import { targetsPart } from "../counts/part";
import { writerPart } from "../editor/part";
import { ShellContext } from "../frame/hooks";
import { outlinePart } from "../outline/part";
import { palettePart } from "../palette/part";
import { collectorPart, panelPart } from "../panel/part";
import { compiledPart } from "../preview/part";
import { proofreaderPart } from "../proof/part";
import type { Parts } from "./boot";

export function PartsProvider({ parts, children }: { parts: Parts; children: ReactNode }) {
  return (
    <ShellContext.Provider value={parts.shell}>
      <commandsPart.Context.Provider value={parts.commands}>
        <outlinePart.Context.Provider value={parts.outline}>
          <palettePart.Context.Provider value={parts.palette}>
            <writerPart.Context.Provider value={parts.writer}>
              <panelPart.Context.Provider value={parts.panel}>
                <collectorPart.Context.Provider value={parts.collector}>
                  <proofreaderPart.Context.Provider value={parts.proofreader}>
                    <compiledPart.Context.Provider value={parts.preview}>
                      <targetsPart.Context.Provider value={parts.targets}>{children}</targetsPart.Context.Provider>
                    </compiledPart.Context.Provider>
                  </proofreaderPart.Context.Provider>
                </collectorPart.Context.Provider>
              </panelPart.Context.Provider>
            </writerPart.Context.Provider>
          </palettePart.Context.Provider>
        </outlinePart.Context.Provider>
      </commandsPart.Context.Provider>
    </ShellContext.Provider>
  );
}
