import type { DocNode } from "../bridge/types";
import { WritingPane } from "../editor/WritingPane";
import { GraphPane } from "../graph/GraphPane";
import { NodePreview, ReadOnlyBody } from "../preview/NodePreview";
import { PanelPane } from "../panel/Panel";
import { StructureArea } from "../outline/StructureArea";
import { CompiledPane } from "../preview/CompiledPane";
import { ProofPanel } from "../proof/ProofPanel";
import { HintBar } from "./HintBar";
import { useLang, useView } from "../frame/hooks";
import { PaneDivider } from "../frame/PaneDivider";
import { TopBar } from "./TopBar";
import { ProgressLine } from "../counts/ProgressLine";

/** The document screen's frame: the tree on the left, the right-hand pane, the bars. */
export function DocumentScreen() {
  useLang();
  const view = useView();
  const previewShown = !view.writing && view.paneSlot === "none" && view.structView === "outline";
  return (
    <>
      {!view.zen && <TopBar />}
      {!view.zen && <ProgressLine />}
      <div className={`doc-main${view.masked ? " masked" : ""}`}>
        <nav className={`tree${view.writing ? " hidden" : ""}`}>
          <StructureArea body={drawBody} />
        </nav>
        <WritingPane shown={view.writing} />
        {view.paneSlot === "proof" && (
          <>
            <PaneDivider />
            <section className="pane proof-pane" style={{ flexBasis: `${view.paneRatio}%` }}>
              <ProofPanel />
            </section>
          </>
        )}
        {view.paneSlot === "preview" && (
          <>
            <PaneDivider />
            <section className="pane prose" style={{ flexBasis: `${view.paneRatio}%` }}>
              <CompiledPane />
            </section>
          </>
        )}
        {view.paneSlot === "graph" && (
          <>
            <PaneDivider />
            <section className="pane graph-pane" style={{ flexBasis: `${view.paneRatio}%` }}>
              <GraphPane />
            </section>
          </>
        )}
        {view.paneSlot === "panel" && (
          <>
            <PaneDivider />
            <PanelPane />
          </>
        )}
        {previewShown && (
          <>
            <PaneDivider />
            <section className="pane prose" style={{ flexBasis: `${view.paneRatio}%` }}>
              <NodePreview />
            </section>
          </>
        )}
      </div>
      {!view.zen && <HintBar />}
    </>
  );
}

/** The columns view draws a section's text as the preview draws it. */
const drawBody = (node: DocNode) => <ReadOnlyBody node={node} />;
