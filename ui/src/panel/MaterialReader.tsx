import { useEffect, useState } from "react";
import { assetUrl } from "../bridge/bridge";
import type { MaterialFields, MaterialFile, MaterialMeta } from "../bridge/types";
import { t } from "../i18n/active";
import { useShell, useView } from "../frame/hooks";
import { openableLink } from "../frame/windowing";
import { sizeText } from "./listing";
import { Markdown } from "./Markdown";
import type { SidePanel } from "./panel";

/** A link, quote or file: what it holds, then its source and note fields. */
export function MaterialReader({ panel, meta, file }: { panel: SidePanel; meta: MaterialMeta; file: MaterialFile | null }) {
  if (!file) return <p className="loading">{t("mat.loading")}</p>;
  const sourceField: keyof MaterialFields | null = file.kind === "link" ? "title" : file.kind === "quote" ? "cite" : null;
  return (
    <div className={`reader material ${file.kind}`}>
      {file.kind === "file" ? <FileBody meta={meta} file={file} /> : <TextBody file={file} />}
      <div className="fields">
        {sourceField && (
          <Field
            key={`${file.id}-${sourceField}`}
            panel={panel}
            field={sourceField}
            value={file[sourceField] ?? ""}
            placeholder={t(file.kind === "link" ? "collect.source.link" : "collect.source.quote")}
          />
        )}
        <Field key={`${file.id}-note`} panel={panel} field="note" value={file.note ?? ""} placeholder={t("collect.notePh")} note />
      </div>
      <div className="actions">
        {file.kind === "link" && file.url && <button onClick={() => panel.shell.openLink(file.url ?? "")}>{t("mat.openLink")}</button>}
        {file.kind !== "file" && <button onClick={() => copyMaterial(panel, file)}>{t("mat.copy")}</button>}
        {file.kind === "file" && meta.blobPath && <button onClick={() => revealBlob(panel, meta)}>{t("mat.reveal")}</button>}
      </div>
    </div>
  );
}

function TextBody({ file }: { file: MaterialFile }) {
  const shell = useShell();
  const body = (file.kind === "link" ? file.excerpt : file.text) ?? "";
  // A stored address is a link only when it is a web or mail one: no script address may run in the page.
  return (
    <>
      {file.kind === "link" && file.url && (
        <a className="url" href={openableLink(file.url) ?? undefined} onClick={(e) => { e.preventDefault(); shell.openLink(file.url ?? ""); }}>{file.url}</a>
      )}
      {body.trim() === "" ? <p className="no-body">{t("mat.noBody")}</p> : <Markdown text={body} label={t("cmd.materials")} />}
    </>
  );
}

function FileBody({ meta, file }: { meta: MaterialMeta; file: MaterialFile }) {
  const mime = file.mime ?? "";
  const src = meta.blobPath ? assetUrl(meta.blobPath) : null;
  if (src && mime.startsWith("image/")) return <img className="blob" src={src} alt={file.filename ?? ""} />;
  if (src && mime.startsWith("audio/")) return <audio className="blob" controls src={src} />;
  const line = [mime, file.bytes !== undefined ? sizeText(file.bytes) : ""].filter((p) => p !== "").join(" · ");
  return (
    <div className="file-card">
      <div className="file-name">{file.filename}</div>
      <div className="file-meta">{line}</div>
      <p className="no-body">{t("mat.noPreview")}</p>
    </div>
  );
}

/** A field saved on Enter or when it loses focus, only when its trimmed value changed. */
function Field(p: { panel: SidePanel; field: keyof MaterialFields; value: string; placeholder: string; note?: boolean }) {
  const { frozen } = useView();
  const [text, setText] = useState(p.value);
  useEffect(() => setText(p.value), [p.value]);
  const save = () => p.panel.saveField(p.field, text);
  return (
    <input
      className={`field ${p.field}${p.note ? " note" : ""}`}
      value={text}
      readOnly={frozen}
      placeholder={p.placeholder}
      aria-label={p.placeholder}
      onChange={(e) => setText(e.target.value)}
      onBlur={save}
      onKeyDown={(e) => {
        if (e.nativeEvent.isComposing) return;
        if (e.key === "Enter") {
          e.preventDefault();
          save();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.currentTarget.closest<HTMLElement>(".side-panel")?.focus();
        }
      }}
    />
  );
}

export function copyMaterial(panel: SidePanel, file: MaterialFile): void {
  const text = (file.kind === "link" ? file.url : file.text) ?? "";
  void navigator.clipboard?.writeText(text).then(
    () => panel.shell.notice(t("mat.copied")),
    (err: unknown) => panel.failed(err),
  );
}

export function revealBlob(panel: SidePanel, meta: MaterialMeta): void {
  if (meta.blobPath) panel.shell.platform.reveal(meta.blobPath).catch((err: unknown) => panel.failed(err));
}
