// The home page's library column above the recorder bar: the product name
// and the settings button, the tabs with the sort menu, the search box, the
// cards (or an empty state), the update notice; the rename, delete and
// export dialogs, the drop overlay and the onboarding's blocking layer.
import { SettingOutlined } from '@ant-design/icons';
import { Button, message } from 'antd';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useDispatch, useSelector } from 'react-redux';
import { useMatch, useNavigate } from 'react-router';
import { ExportDialog, type ExportDialogFile } from '../../export';
import {
  arrivalOf,
  captureScroll,
  DeleteDialog,
  DropOverlay,
  emptyStateOf,
  FileCard,
  CardMoreMenu,
  GuideBlockingLayer,
  isPhoneUserAgent,
  LibraryEmptyState,
  LibraryTabs,
  logLibraryFailure,
  markLibraryPainted,
  ProductName,
  RenameDialog,
  restoreScroll,
  scrollCardToTop,
  scrollListTo,
  TOP,
  UpdateNoticeCard,
  useAppUpdateState,
  useDropOverlay,
  useListWindow,
  type CardAction,
  type LibraryTab,
  type ScrollContext,
} from '../../library-view';
import { openSettingWindow, ROUTE_HOME_DETAIL, ROUTE_HOME_SEARCH } from '../../navigation';
import { applyGuidePresetStateToFileList, HOME_NAV_FAVORITE, selectVisibleFileList, type FileListItem } from '../../readmodels';
import { ResultCardView, SearchBox, useWindowLibrarySearch, useWindowResultCards, type SearchOpen } from '../../search';
import type { SortOption } from '../../settings';
import { WindowTitleBar } from '../../ui';
import { useWindowPorts, type WindowState } from '../../wiring';
import { guideActionsOf } from './detail-ports';
import { searchItemOf } from './search-items';

const REVEAL_DELAY_MS = 120;

const exportFileOf = (item: FileListItem): ExportDialogFile => ({
  fileId: item.file.id,
  title: item.file.title,
  url: item.file.url,
  size: item.file.size,
  duration: item.file.duration,
  transcriptChars: item.transcription.charCount,
  summaryChars: item.summary.charCount,
});

const PHONE = typeof navigator !== 'undefined' && isPhoneUserAgent(navigator.userAgent);

export function LibraryColumn() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const navigate = useNavigate();
  const dispatch = useDispatch();
  const ports = useWindowPorts();
  const [toast, toastHolder] = message.useMessage();
  const detail = useMatch(`${ROUTE_HOME_DETAIL}/:fileId`);
  const selectedId = detail?.params.fileId !== undefined ? Number(detail.params.fileId) : undefined;
  const [tab, setTab] = useState<LibraryTab>('all');
  const search = useWindowLibrarySearch({ favorite: tab === 'favorite' });
  const transfer = useSelector((s: WindowState) => s.transfer);
  const keyword = search.searchKeyword.trim();
  const matchedIds = keyword && search.matchedIds ? search.matchedIds : undefined;
  const nav = tab === 'favorite' ? HOME_NAV_FAVORITE : 'all';
  const items = useMemo(() => selectVisibleFileList({ transfer }, nav, matchedIds), [transfer, nav, matchedIds]);
  const hasMatches = !!matchedIds && matchedIds.length > 0;
  // While the search has matches a row is its file's result card (made for
  // the drawn rows alone), else the ordinary card; typing alone changes no row.
  const rowKeys = useMemo(() => items.map((item) => (hasMatches ? 'result:' : 'card:') + item.file.id), [items, hasMatches]);

  // The sample waiting to be opened makes everything else inert.
  const guideItem = transfer.fileListItems.find((i) => i.guide && !i.guide.homeGuideClicked);

  const listRef = useRef<HTMLDivElement>(null);
  // Only the cards near the view are drawn; the others' places are known.
  const shown = useListWindow(listRef, rowKeys);
  // The drawn rows' result cards: full texts are read for these alone.
  const drawn = useMemo(() => (hasMatches ? items.slice(shown.start, shown.end).map(searchItemOf) : []), [items, hasMatches, shown.start, shown.end]);
  const results = useWindowResultCards(drawn, keyword);
  const resultOf = useMemo(() => new Map(results.cards.map((card) => [card.fileId, card])), [results.cards]);
  const latestRows = useRef({ items, rowKeys });
  latestRows.current = { items, rowKeys };
  const topOfFile = useCallback((fileId: number) => {
    const { items, rowKeys } = latestRows.current;
    const index = items.findIndex((item) => item.file.id === fileId);
    return index < 0 ? undefined : shown.topOfKey(rowKeys[index]!);
  }, [shown.topOfKey]);
  // A card that was not drawn yet is placed only near: again once it is.
  const settle = useCallback((place: (list: HTMLElement) => boolean, tries = 3) => {
    const list = listRef.current;
    if (list && !place(list) && tries > 0) requestAnimationFrame(() => requestAnimationFrame(() => settle(place, tries - 1)));
  }, []);
  const contexts = useRef(new Map<LibraryTab, ScrollContext>());
  const pendingRestore = useRef<LibraryTab | undefined>(undefined);
  const seenIds = useRef<number[] | undefined>(undefined);
  const revealIds = useRef<number[]>([]);
  const revealTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const saveContext = useCallback(() => {
    if (listRef.current) contexts.current.set(tab, captureScroll(listRef.current));
  }, [tab]);

  const switchTab = (next: LibraryTab) => {
    if (next === tab) return;
    saveContext();
    pendingRestore.current = next;
    setTab(next);
  };

  // The new tab's list is laid out: its context goes back.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || pendingRestore.current !== tab) return;
    const context = contexts.current.get(tab) ?? TOP;
    settle((l) => restoreScroll(l, context, topOfFile));
    pendingRestore.current = undefined;
  }, [tab, items]);

  const chooseSort = (option: SortOption) => {
    pendingRestore.current = undefined;
    contexts.current.set(tab, TOP);
    if (listRef.current) scrollListTo(listRef.current, 0);
    ports.fileCommandPort?.setSortOption({ sortOption: option }).catch((e) => logLibraryFailure('sort', e));
  };

  const open = (fileId: number, state?: unknown) => navigate(`${ROUTE_HOME_DETAIL}/${fileId}`, state ? { state } : undefined);

  // New ids: the newest phone file opens, other new cards come into view.
  const allIds = useMemo(() => transfer.fileListItems.map((i) => i.file.id), [transfer.fileListItems]);
  useEffect(() => {
    if (!transfer.isFileListHydrated) return;
    const list = listRef.current;
    const previous = seenIds.current;
    seenIds.current = allIds;
    if (previous === undefined) {
      if (list && revealIds.current.length === 0) scrollListTo(list, 0);
      markLibraryPainted();
      return;
    }
    if (previous.length === allIds.length && previous.every((id, i) => id === allIds[i])) return;
    const arrival = arrivalOf(previous, transfer.fileListItems);
    if (arrival.kind === 'openPhoneFile') {
      saveContext();
      setTab('all');
      search.setSearchKeyword('');
      open(arrival.fileId);
      setTimeout(() => settle((l) => scrollCardToTop(l, arrival.fileId, topOfFile)), REVEAL_DELAY_MS);
    } else if (arrival.kind === 'reveal') {
      revealIds.current.push(...arrival.fileIds);
      if (revealTimer.current) clearTimeout(revealTimer.current);
      revealTimer.current = setTimeout(() => {
        const wanted = new Set(revealIds.current);
        revealIds.current = [];
        const first = latestRows.current.items.find((item) => wanted.has(item.file.id));
        if (first) settle((l) => scrollCardToTop(l, first.file.id, topOfFile));
      }, REVEAL_DELAY_MS);
    } else if (pendingRestore.current === tab && list) {
      const context = contexts.current.get(tab) ?? TOP;
      settle((l) => restoreScroll(l, context, topOfFile));
      pendingRestore.current = undefined;
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [allIds, transfer.isFileListHydrated]);
  useEffect(() => () => revealTimer.current && clearTimeout(revealTimer.current), []);

  const openCard = async (item: FileListItem, state?: unknown) => {
    const guides = guideActionsOf(ports);
    if (item.guide && !item.guide.homeGuideClicked && guides) {
      try {
        const guideState = await guides.markHomeGuideClicked(item.file.id);
        dispatch(applyGuidePresetStateToFileList({ fileId: item.file.id, guideState }));
      } catch (e) {
        logLibraryFailure('guide', e);
      }
    }
    open(item.file.id, state);
  };

  const toggleFavorite = (item: FileListItem) => {
    saveContext();
    ports.fileCommandPort?.setFavorite({ id: item.file.id, favorite: item.file.favorite === 1 ? 0 : 1 }).catch((e) => logLibraryFailure('favorite', e));
  };

  const [renaming, setRenaming] = useState<FileListItem | undefined>();
  const [deleting, setDeleting] = useState<FileListItem | undefined>();
  const [exporting, setExporting] = useState<FileListItem | undefined>();
  const act = (item: FileListItem) => (action: CardAction) =>
    action === 'rename' ? setRenaming(item) : action === 'delete' ? setDeleting(item) : setExporting(item);

  const rename = (title: string) => {
    const item = renaming;
    setRenaming(undefined);
    if (item) ports.fileCommandPort?.renameFile({ id: item.file.id, title }).catch((e) => logLibraryFailure('rename', e));
  };
  const remove = async () => {
    const item = deleting;
    if (!item || !ports.fileCommandPort) return false;
    saveContext();
    try {
      await ports.fileCommandPort.removeFile({ id: item.file.id });
      setDeleting(undefined);
      return true;
    } catch (e) {
      logLibraryFailure('delete', e);
      return false;
    }
  };

  const typeKeyword = (value: string) => {
    saveContext();
    if (PHONE) {
      const q = value.trim();
      navigate(q ? `${ROUTE_HOME_SEARCH}?q=${encodeURIComponent(q)}` : ROUTE_HOME_SEARCH);
      return;
    }
    search.setSearchKeyword(value);
  };

  const update = useAppUpdateState(useCallback(() => ports.appUpdate, [ports]));
  const updateShown = !!update.state && (update.state.status === 'readyToInstall' || update.state.status === 'installing') && !update.state.dismissed;
  const install = () =>
    update.flow?.installAppUpdate().catch((e: unknown) => void toast.error((e instanceof Error && e.message) || t('updateInstallFailed')));

  const [dropShown, setDropShown] = useDropOverlay();
  const anyFavorite = transfer.fileListItems.some((i) => i.file.favorite === 1);
  const searchOpen = (item: FileListItem) => ({ targetTab, targetGroup }: SearchOpen) =>
    void openCard(item, { source: 'global-search', query: keyword, targetTab, ...(targetGroup ? { targetGroup } : {}) });

  return (
    <>
      {toastHolder}
      <div className="library-title-strip">
        <WindowTitleBar />
      </div>
      <div className="library-header">
        <ProductName language={language} />
        <Button type="text" icon={<SettingOutlined />} aria-label={t('librarySettings')} data-control="open-settings" onClick={() => void openSettingWindow().catch((e) => logLibraryFailure('settings', e))} />
      </div>
      <LibraryTabs tab={tab} onTab={switchTab} sort={transfer.fileListSortOption} onSort={chooseSort} />
      <div className="library-search">
        <SearchBox
          value={PHONE ? '' : search.searchKeyword}
          onChange={typeKeyword}
          onFocus={PHONE ? () => navigate(ROUTE_HOME_SEARCH) : undefined}
        />
      </div>
      <div className="library-list-area">
        <div className="library-list" ref={listRef} data-testid="library-list">
          {shown.before > 0 && <div key="before" style={{ height: shown.before }} aria-hidden="true" />}
          {items.slice(shown.start, shown.end).map((item, i) => {
            const key = rowKeys[shown.start + i]!;
            const card = hasMatches ? resultOf.get(item.file.id) : undefined;
            return (
              <div key={key} ref={shown.measure(key)} className="library-row">
                {card ? (
                  <div className={selectedId === item.file.id ? 'library-result library-card-selected' : 'library-result'}>
                    <ResultCardView
                      card={card}
                      file={{ title: item.file.title, originType: item.file.originType, createTime: item.file.createTime, duration: item.file.duration, favorite: item.file.favorite === 1 }}
                      keyword={keyword}
                      onOpen={searchOpen(item)}
                      onToggleFavorite={() => toggleFavorite(item)}
                      more={<CardMoreMenu onAction={act(item)} />}
                    />
                  </div>
                ) : (
                  <FileCard
                    item={item}
                    selected={selectedId === item.file.id}
                    keyword={keyword}
                    language={language}
                    guided={guideItem?.file.id === item.file.id}
                    onOpen={() => void openCard(item)}
                    onToggleFavorite={() => toggleFavorite(item)}
                    onAction={act(item)}
                  />
                )}
              </div>
            );
          })}
          {shown.after > 0 && <div key="after" style={{ height: shown.after }} aria-hidden="true" />}
          {transfer.isFileListHydrated && items.length === 0 && (
            <LibraryEmptyState state={emptyStateOf({ favoritesTab: tab === 'favorite', anyFavorite, keyword })} />
          )}
        </div>
        <DropOverlay shown={dropShown} onLeave={() => setDropShown(false)} />
      </div>
      {updateShown && update.state && (
        <UpdateNoticeCard
          status={update.state.status}
          version={update.state.version}
          notes={update.state.body}
          onInstall={install}
          onDismiss={() => update.flow?.dismissAppUpdate()}
        />
      )}
      {guideItem && <GuideBlockingLayer />}
      <RenameDialog open={!!renaming} title={renaming?.file.title ?? ''} onOk={rename} onCancel={() => setRenaming(undefined)} />
      <DeleteDialog open={!!deleting} onOk={remove} onCancel={() => setDeleting(undefined)} />
      {exporting && <ExportDialog open file={exportFileOf(exporting)} onClose={() => setExporting(undefined)} />}
    </>
  );
}
