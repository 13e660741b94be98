// Page names: the pages this page draws, and the one place where a name the host sends becomes
// one of them. A host may speak a newer protocol than this page; a name it does not know stays
// as the host sent it, so that nothing can take it for a page of its own.
import { type CatalogScreenName, screenForPage } from "../data/builtin-content";

const FORM_PAGE_NAMES = [
  "room",
  "rotation",
  "settings",
  "tdm",
  "common",
  "history",
  "history-entry",
  "history-restore",
] as const;

// The pages that are not catalog screens, and "catalog/" with a screen of the built-in content.
export type FormPageName = (typeof FORM_PAGE_NAMES)[number];
export type PageName = FormPageName | `catalog/${CatalogScreenName}`;

// A name this page does not know: drawn as the "settings" screen and reported as sent.
export interface UnknownPage {
  readonly unknown: string;
}

export type HostPage = PageName | UnknownPage;

const FORM_PAGES: ReadonlySet<string> = new Set(FORM_PAGE_NAMES);

export function hostPage(name: string): HostPage {
  return FORM_PAGES.has(name) || screenForPage(name) !== null ? (name as PageName) : { unknown: name };
}

// The name as the host sent it.
export function pageText(page: HostPage): string {
  return typeof page === "string" ? page : page.unknown;
}
