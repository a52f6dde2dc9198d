import { DocumentScreen } from "./DocumentScreen";
import { useSession, useView } from "../frame/hooks";
import { NoticeArea } from "../frame/NoticeArea";
import { OverlaySlot } from "./Overlays";
import { StartPage } from "../frame/StartPage";
import "./tokens.css";
import "./app.css";

export function App() {
  const view = useView();
  const session = useSession();
  const classes = ["app", view.dropping && "dropping", view.frozen && "frozen", view.zen && "zen"].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      {session.index ? <DocumentScreen /> : view.opening ? null : <StartPage />}
      <OverlaySlot />
      <NoticeArea />
    </div>
  );
}
