import { useShell } from "./hooks";
import { useSubscribed } from "../state/store";

/** The single transient notice, announced politely to assistive technology. */
export function NoticeArea() {
  const { notices } = useShell();
  const notice = useSubscribed(notices, () => notices.notice);
  return (
    <div className="notice-area" role="status" aria-live="polite">
      {notice && (
        <div key={notice.id} className={`notice${notice.holdsText ? " holds" : ""}`}>
          {notice.text}
        </div>
      )}
    </div>
  );
}
