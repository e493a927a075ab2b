// One line to type a keyword: a clear button and a magnifier; focus and
// clicks are reported to the page.
import { SearchOutlined } from '@ant-design/icons';
import { Input } from 'antd';
import { useTranslation } from 'react-i18next';

export function SearchBox(props: { value: string; onChange(value: string): void; onFocus?(): void; autoFocus?: boolean }) {
  const { t } = useTranslation();
  return (
    <Input
      data-testid="search-box"
      value={props.value}
      placeholder={t('searchPlaceholder')}
      allowClear
      autoFocus={props.autoFocus}
      prefix={<SearchOutlined />}
      onChange={(e) => props.onChange(e.target.value)}
      onFocus={props.onFocus}
      onClick={props.onFocus}
    />
  );
}
