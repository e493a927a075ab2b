// The settings route "shortcut".
import { useSearchParams } from 'react-router';

export default function SettingShortcutPage() {
  const [query] = useSearchParams();
  return <section data-page="setting-shortcut" data-focus={query.get('focus') ?? ''} />;
}
