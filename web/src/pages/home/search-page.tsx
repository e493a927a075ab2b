// The library search route: a back button, the search box with the keyword
// of "q", and the result cards of the matched files. Every change of the
// keyword rewrites "q" in place, without a history entry.
import { ArrowLeftOutlined, MoreOutlined } from '@ant-design/icons';
import { Button, Dropdown, Empty } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { useNavigate, useSearchParams } from 'react-router';
import { ExportDialog, type ExportDialogFile } from '../../export';
import { ROUTE_HOME_DETAIL } from '../../navigation';
import { selectVisibleFileList, type FileListItem } from '../../readmodels';
import {
  ResultCardView,
  SearchBox,
  useFavoriteToggle,
  useWindowLibrarySearch,
  useWindowResultCards,
  type SearchOpen,
} from '../../search';
import { searchItemOf } from './search-items';
import type { WindowState } from '../../wiring';

const exportFileOf = (item: FileListItem): ExportDialogFile => ({
  fileId: item.file.id,
  title: item.file.title,
  url: item.file.url,
  size: item.file.size,
  duration: item.file.duration,
  transcriptChars: item.transcription.charCount,
  summaryChars: item.summary.charCount,
});

export default function SearchPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const search = useWindowLibrarySearch({ initialSearchKeyword: params.get('q') ?? '' });
  const { searchKeyword, matchedIds, isSearching } = search;
  const [exporting, setExporting] = useState<ExportDialogFile | undefined>();
  const keyword = searchKeyword.trim();

  useEffect(() => {
    const next = new URLSearchParams(params);
    if (searchKeyword.trim()) next.set('q', searchKeyword);
    else next.delete('q');
    if (next.toString() !== params.toString()) setParams(next, { replace: true });
  }, [searchKeyword, params, setParams]);

  const transfer = useSelector((state: WindowState) => state.transfer);
  const matched = useMemo(
    () => (keyword && matchedIds ? selectVisibleFileList({ transfer }, 'all', matchedIds) : []),
    [transfer, matchedIds, keyword],
  );
  const listItems = useMemo(() => matched.map(searchItemOf), [matched]);
  const { cards, isLoading } = useWindowResultCards(listItems, keyword);
  const byId = useMemo(() => new Map(matched.map((item) => [item.file.id, item])), [matched]);
  const toggleFavorite = useFavoriteToggle();

  const open = ({ fileId, targetTab, targetGroup }: SearchOpen) =>
    navigate(`${ROUTE_HOME_DETAIL}/${fileId}`, {
      state: { source: 'global-search', query: keyword, targetTab, ...(targetGroup ? { targetGroup } : {}) },
    });

  return (
    <section data-page="home-search" style={{ display: 'flex', flexDirection: 'column', height: '100vh', background: '#F2F2F3' }}>
      <div style={{ display: 'flex', gap: 8, padding: 12, alignItems: 'center' }}>
        <Button type="text" icon={<ArrowLeftOutlined />} aria-label={t('searchBack')} onClick={() => navigate(-1)} />
        <SearchBox value={searchKeyword} onChange={search.setSearchKeyword} autoFocus />
      </div>
      <div style={{ flex: 1, overflow: 'auto', padding: '0 12px' }} data-testid="search-results">
        {cards.map((card) => {
          const item = byId.get(card.fileId)!;
          const { file } = item;
          return (
            <ResultCardView
              key={card.fileId}
              card={card}
              file={{ title: file.title, originType: file.originType, createTime: file.createTime, duration: file.duration, favorite: file.favorite === 1 }}
              keyword={keyword}
              onOpen={open}
              onToggleFavorite={() => toggleFavorite(file.id, file.favorite !== 1)}
              more={
                <Dropdown
                  trigger={['click']}
                  menu={{ items: [{ key: 'export', label: t('exportTitle') }], onClick: () => setExporting(exportFileOf(item)) }}
                >
                  <Button type="text" size="small" icon={<MoreOutlined />} aria-label={t('searchMore')} data-testid="search-card-more" />
                </Dropdown>
              }
            />
          );
        })}
        {keyword && !isSearching && !isLoading && matchedIds && cards.length === 0 && (
          <Empty description={<><div>{t('searchNoResultsTitle')}</div><div>{t('searchNoResultsHint')}</div></>} />
        )}
      </div>
      {exporting && <ExportDialog open file={exporting} onClose={() => setExporting(undefined)} />}
    </section>
  );
}
