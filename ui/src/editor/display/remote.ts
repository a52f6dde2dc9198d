// Web pictures in the text (http and https addresses, d2 icons). A document
// received from someone else could call its author each time it is drawn, so
// none is fetched until the writer allows web pictures for this document;
// until then a placeholder says so and offers the permission. Allowed
// pictures come through the back end as data: addresses: the page's policy
// lets it reach nothing outside its own origin.
import { t } from "../../i18n/active";

export interface WebPictures {
  /** whether the open document may show web pictures */
  allowed(): boolean;
  /** the writer's permission for the open document */
  allow(): void;
  /** the picture at a web address, as a data: address */
  load(url: string): Promise<string>;
}

/** Nothing is ever allowed: for views without an open document. */
export const NO_WEB_PICTURES: WebPictures = {
  allowed: () => false,
  allow: () => {},
  load: () => Promise.reject(new Error("no document open")),
};

const WEB = /^https?:/i;

export function isWebAddress(address: string): boolean {
  return WEB.test(address.trim());
}

/** The line that stands for web pictures not loaded, with the button that allows them. */
export function blockedNotice(doc: Document, pictures: WebPictures, address: string | null): HTMLElement {
  const box = doc.createElement("div");
  box.className = "cm-web-blocked";
  const text = doc.createElement("span");
  text.className = "cm-web-blocked-text";
  text.textContent = address === null ? t("md.webBlockedDiagram") : t("md.webBlocked", { host: hostOf(address) });
  if (address !== null) text.title = address;
  const button = doc.createElement("button");
  button.type = "button";
  button.className = "cm-web-allow";
  button.textContent = t("md.webAllow");
  // The editor must not take the press as a cursor move into the line.
  button.addEventListener("mousedown", (e) => {
    e.preventDefault();
    e.stopPropagation();
  });
  button.addEventListener("click", (e) => {
    e.preventDefault();
    e.stopPropagation();
    pictures.allow();
  });
  box.append(text, button);
  return box;
}

function hostOf(address: string): string {
  try {
    return new URL(address.trim()).host || address;
  } catch {
    return address;
  }
}

/**
 * Web pictures inside a drawn diagram: the sanitizer moved their addresses
 * to data-web-href. Allowed, each is fetched and put back as a data: address;
 * otherwise they stay empty. Answers whether any was there.
 */
export function fillWebImages(svg: Element, pictures: WebPictures): boolean {
  const images = Array.from(svg.querySelectorAll("[data-web-href]"));
  if (!pictures.allowed()) return images.length > 0;
  for (const image of images) {
    const address = image.getAttribute("data-web-href") ?? "";
    void pictures.load(address).then(
      (data) => image.setAttribute("href", data),
      () => image.classList.add("cm-web-failed"),
    );
  }
  return images.length > 0;
}
