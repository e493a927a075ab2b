// The smaller parts of the library column: the product name, the tabs and
// the sort menu, the empty state, the update notice, the rename and delete
// dialogs, the drop overlay and the onboarding's blocking layer.
import { CloseOutlined, InboxOutlined, SortAscendingOutlined } from '@ant-design/icons';
import { Button, Dropdown, Input, Modal } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SortOption } from '../settings';
import type { EmptyState } from './library-rules';
import { updateNoticeBody } from './library-rules';
import emptyImage from './images/empty-library.svg';
import nameEn from './images/product-name-en.svg';
import nameZh from './images/product-name-zh.svg';
import './library.css';

export function ProductName({ language }: { language: string }) {
  const { t } = useTranslation();
  return <img className="library-product-name" src={language === 'zh' ? nameZh : nameEn} alt={t('productName')} data-testid="product-name" />;
}

export type LibraryTab = 'all' | 'favorite';

const SORT_ENTRIES: { key: string; label: string; option: SortOption }[] = [
  { key: 'createTime:ASC', label: 'librarySortOldest', option: { field: 'createTime', order: 'ASC' } },
  { key: 'createTime:DESC', label: 'librarySortNewest', option: { field: 'createTime', order: 'DESC' } },
  { key: 'size:ASC', label: 'librarySortSmallest', option: { field: 'size', order: 'ASC' } },
  { key: 'size:DESC', label: 'librarySortLargest', option: { field: 'size', order: 'DESC' } },
];

export function LibraryTabs(props: { tab: LibraryTab; onTab(tab: LibraryTab): void; sort: SortOption; onSort(option: SortOption): void }) {
  const { t } = useTranslation();
  const current = `${props.sort.field}:${props.sort.order}`;
  const entry = (e: (typeof SORT_ENTRIES)[number]) => ({ key: e.key, label: t(e.label), disabled: e.key === current });
  return (
    <div className="library-tabs">
      <div className="library-tab-list" role="tablist">
        {(['all', 'favorite'] as const).map((tab) => (
          <button
            type="button"
            role="tab"
            key={tab}
            aria-selected={props.tab === tab}
            className={props.tab === tab ? 'library-tab library-tab-active' : 'library-tab'}
            data-tab={tab === 'all' ? 'whole' : 'favorites'}
            onClick={() => props.onTab(tab)}
          >
            {t(tab === 'all' ? 'libraryTabAll' : 'libraryTabFavorites')}
          </button>
        ))}
      </div>
      <Dropdown
        trigger={['click']}
        menu={{
          items: [
            { type: 'group', key: 'date', label: t('librarySortDate'), children: SORT_ENTRIES.slice(0, 2).map(entry) },
            { type: 'group', key: 'size', label: t('librarySortSize'), children: SORT_ENTRIES.slice(2).map(entry) },
          ],
          onClick: ({ key }) => {
            const chosen = SORT_ENTRIES.find((e) => e.key === key);
            if (chosen && key !== current) props.onSort(chosen.option);
          },
        }}
      >
        <Button type="text" size="small" icon={<SortAscendingOutlined />} aria-label={t('librarySort')} data-control="sort-menu" />
      </Dropdown>
    </div>
  );
}

const EMPTY_TEXTS: Record<EmptyState, [string, string]> = {
  noFavorites: ['libraryNoFavoritesTitle', 'libraryNoFavoritesHint'],
  noResults: ['libraryNoResultsTitle', 'libraryNoResultsHint'],
  noRecordings: ['libraryNoRecordingsTitle', 'libraryNoRecordingsHint'],
};

export function LibraryEmptyState({ state }: { state: EmptyState }) {
  const { t } = useTranslation();
  const [title, hint] = EMPTY_TEXTS[state];
  return (
    <div className="library-empty" data-testid="library-empty" data-state={state}>
      <img src={emptyImage} alt="" />
      <div className="library-empty-title">{t(title)}</div>
      <div className="library-empty-hint">{t(hint)}</div>
    </div>
  );
}

export interface UpdateNoticeProps {
  status: string;
  version?: string;
  notes?: string;
  onInstall(): void;
  onDismiss(): void;
}

export function UpdateNoticeCard(props: UpdateNoticeProps) {
  const { t } = useTranslation();
  const installing = props.status === 'installing';
  const install = () => !installing && props.onInstall();
  return (
    <div
      className="library-update"
      role="button"
      tabIndex={0}
      data-testid="update-notice"
      onClick={install}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          install();
        }
      }}
    >
      <div className="library-update-title">{t(installing ? 'updateInstallingTitle' : 'updateReadyTitle')}</div>
      <div className="library-update-body">{updateNoticeBody(props.version, props.notes) || t('updateNoticeDefaultBody')}</div>
      <Button
        className="library-update-close"
        shape="circle"
        size="small"
        icon={<CloseOutlined />}
        aria-label={t('updateDismiss')}
        onClick={(e) => {
          e.stopPropagation();
          props.onDismiss();
        }}
      />
    </div>
  );
}

export function RenameDialog(props: { open: boolean; title: string; onOk(title: string): void; onCancel(): void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(props.title);
  // Prefilled anew each time it opens.
  useEffect(() => {
    if (props.open) setText(props.title);
  }, [props.open, props.title]);
  return (
    <Modal
      open={props.open}
      title={t('libraryRenameTitle')}
      width={320}
      zIndex={1100}
      okText={t('libraryOk')}
      cancelText={t('libraryCancel')}
      onOk={() => props.onOk(text)}
      onCancel={props.onCancel}
      destroyOnHidden
    >
      <Input value={text} onChange={(e) => setText(e.target.value)} onPressEnter={() => props.onOk(text)} autoFocus data-testid="rename-input" />
    </Modal>
  );
}

export function DeleteDialog(props: { open: boolean; onOk(): Promise<boolean>; onCancel(): void }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  return (
    <Modal
      open={props.open}
      title={t('libraryDeleteTitle')}
      width={360}
      zIndex={1100}
      okText={t('libraryDeleteOk')}
      cancelText={t('libraryCancel')}
      okButtonProps={{ danger: true, loading: busy }}
      onOk={async () => {
        setBusy(true);
        try {
          await props.onOk();
        } finally {
          setBusy(false);
        }
      }}
      onCancel={props.onCancel}
    >
      {t('libraryDeleteText')}
    </Modal>
  );
}

export function DropOverlay({ shown, onLeave }: { shown: boolean; onLeave(): void }) {
  const { t } = useTranslation();
  if (!shown) return null;
  return (
    <div
      className="library-drop"
      data-testid="drop-overlay"
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) onLeave();
      }}
    >
      <InboxOutlined className="library-drop-icon" />
      <div className="library-drop-title">{t('libraryDropTitle')}</div>
      <div className="library-drop-hint">{t('libraryDropHint')}</div>
    </div>
  );
}

/** Covers the column while the sample waits to be opened; only what is
 *  lifted above it (the sample's card) can be pressed. */
export function GuideBlockingLayer() {
  return <div className="library-guide-block" data-testid="guide-blocking-layer" />;
}
